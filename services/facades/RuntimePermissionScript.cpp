#include "services/facades/RuntimePermissionScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXPermissionAdapter.h"

using native_call::Check;
using native_call::OnDevice;

void RuntimePermissionScript::setGameObjectName(const std::string& name) {
    _gameObjectName = name;
    if (OnDevice()) Check(QVXPermissionAdapter::getInstance().setGameObjectName(name));
}

void RuntimePermissionScript::requestRuntimePermissions(int requestCode, std::int64_t permission) {
    if (OnDevice()) Check(QVXPermissionAdapter::getInstance().requestRuntimePermissions(requestCode, permission));
}
