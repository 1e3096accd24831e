package com.common.android.permission;

import com.vanta.reference.Reference;

/** Runtime permissions of the reference native layer: the scenario's "permissions" is "granted" or "denied". */
public final class PermissionHelper {
    public static PermissionHelper instance = new PermissionHelper();

    private static final String OWNER = "PermissionHelper";
    private String gameObjectName = "[PluginManager]";

    public void requestRuntimePermissionsForVanta3D(int requestCode, long permission) {
        Reference.record(OWNER, "requestRuntimePermissionsForVanta3D", requestCode, permission);
        boolean granted = !"denied".equals(Reference.text("permissions", "granted"));
        Reference.sendLater(Reference.callbackDelayMs(), gameObjectName,
                granted ? "onPermissionGranted" : "onPermissionDenied", String.valueOf(requestCode));
    }

    public void setGameObjectName(String name) {
        Reference.record(OWNER, "setGameObjectName", name);
        gameObjectName = name;
    }
}
