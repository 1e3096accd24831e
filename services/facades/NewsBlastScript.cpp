/*
 * Registers the receiver, then starts or cancels the news blast through the shared
 * QVXInternalAdapter, doing nothing without a native layer; a failed registration or start is
 * thrown as NativeCallError.
 */
#include "services/facades/NewsBlastScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

void NewsBlastScript::SetGameObjectNameForNB(const std::string& gameObjectName) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().setGameObjName(gameObjectName));
}

void NewsBlastScript::StartNews(bool /*isDebugMode*/) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().doNewsBlast());
}

void NewsBlastScript::CancelShowNewsBlast() {
    if (HasNativeLayer()) QVXInternalAdapter::getInstance().cancelShowNewsBlast();
}
