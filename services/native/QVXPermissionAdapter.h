#pragma once
// Adapter of the native runtime permissions (com.common.android.permission.PermissionHelper).
// The permission is a 64-bit bit set; a request may combine bits.
#include <cstdint>
#include <string>

#include "native/JavaBridge.h"

class QVXPermissionAdapter {
public:
    static QVXPermissionAdapter& getInstance();

    // Java method names, in the service's table order.
    static inline const std::string _methodRequestRuntimePermissions = "requestRuntimePermissionsForVanta3D";
    static inline const std::string _methodSetGameObjectName = "setGameObjectName";

    vanta::JavaStatus requestRuntimePermissions(std::int32_t requestCode, std::int64_t permission);
    vanta::JavaStatus setGameObjectName(const std::string& name);

private:
    QVXPermissionAdapter() = default;
};
