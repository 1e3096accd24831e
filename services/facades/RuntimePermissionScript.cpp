/*
 * Keeps the receiver name and passes it, and the permission requests, to QVXPermissionAdapter on
 * Android.
 */
#include "services/facades/RuntimePermissionScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXPermissionAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

void RuntimePermissionScript::setGameObjectName(const std::string& name) {
    // Stored before the native call, so gameObjectName() has the new name even when Check throws.
    _gameObjectName = name;
    if (HasNativeLayer()) Check(QVXPermissionAdapter::getInstance().setGameObjectName(name));
}

void RuntimePermissionScript::requestRuntimePermissions(int requestCode, std::int64_t permission) {
    // Combined bits travel in one call: kCamera | kRecordAudio is 0x4 | 0x100 = 0x104.
    if (HasNativeLayer()) Check(QVXPermissionAdapter::getInstance().requestRuntimePermissions(requestCode, permission));
}
