#include "services/facades/RateToolScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::OnDevice;

void RateToolScript::SetGameObjectNameForRT(const std::string& gameObjectName) {
    if (OnDevice()) Check(QVXInternalAdapter::getInstance().setGameObjName(gameObjectName));
}

void RateToolScript::RateForID(const std::string& /*id*/, const std::string& /*alterMessage*/) {
    if (OnDevice()) Check(QVXInternalAdapter::getInstance().rateUs());
}

bool RateToolScript::HasRated() {
    return OnDevice() ? native_call::Value(QVXInternalAdapter::getInstance().isRated()) : false;
}

void RateToolScript::OpenUrl(const std::string& url) {
    if (OnDevice()) Check(QVXInternalAdapter::getInstance().openUrl(url));
}
