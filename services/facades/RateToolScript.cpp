/*
 * Sends rating and link requests to the shared QVXInternalAdapter, does nothing without a native
 * layer, and turns a failed native call into NativeCallError.
 */
#include "services/facades/RateToolScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

void RateToolScript::SetGameObjectNameForRT(const std::string& gameObjectName) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().setGameObjName(gameObjectName));
}

void RateToolScript::RateForID(const std::string& /*id*/, const std::string& /*alterMessage*/) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().rateUs());
}

// False is also the answer without a native layer, so it does not prove that the user has not
// rated.
bool RateToolScript::HasRated() {
    return HasNativeLayer() ? native_call::Value(QVXInternalAdapter::getInstance().isRated()) : false;
}

void RateToolScript::OpenUrl(const std::string& url) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().openUrl(url));
}
