/*
 * Passes permission requests and the message receiver's name to the Java permission object,
 * reporting just whether the call went through.
 */
#include "services/native/QVXPermissionAdapter.h"

#include "services/native/AndroidHelper.h"

using vanta::JavaResultKind;

namespace {

vanta::JavaResult<vanta::JavaValue> Call(const std::string& method, const vanta::JavaArgs& args, JavaResultKind result) {
    return AndroidHelper::Call(AndroidHelper::getPermissionManagerAndroidObject(), method, args, result);
}

}  // namespace

QVXPermissionAdapter& QVXPermissionAdapter::getInstance() {
    static QVXPermissionAdapter instance;
    return instance;
}

vanta::JavaStatus QVXPermissionAdapter::requestRuntimePermissions(std::int32_t requestCode, std::int64_t permission) {
    // The code travels as 32 bits and the permission set as 64, in that order. Narrowing the
    // second would lose the upper permission bits.
    return vanta::ResultAsStatus(Call(_methodRequestRuntimePermissions, {requestCode, permission}, JavaResultKind::None));
}

vanta::JavaStatus QVXPermissionAdapter::setGameObjectName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetGameObjectName, {name}, JavaResultKind::None));
}
