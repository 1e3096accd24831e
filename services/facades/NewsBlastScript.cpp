#include "services/facades/NewsBlastScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::OnDevice;

void NewsBlastScript::SetGameObjectNameForNB(const std::string& gameObjectName) {
    if (OnDevice()) Check(QVXInternalAdapter::getInstance().setGameObjName(gameObjectName));
}

void NewsBlastScript::StartNews(bool /*isDebugMode*/) {
    if (OnDevice()) Check(QVXInternalAdapter::getInstance().doNewsBlast());
}

void NewsBlastScript::CancelShowNewsBlast() {
    if (OnDevice()) QVXInternalAdapter::getInstance().cancelShowNewsBlast();
}
