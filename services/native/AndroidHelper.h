#pragma once
// The Java side of each native service: its class name and its singleton object, looked up once
// per process (per installed bridge) and kept, so no later call opens the class again.
#include <string>
#include <string_view>

#include "native/JavaBridge.h"

class AndroidHelper {
public:
    static inline const std::string internalClassName = "com.common.android.InternalInterfaceManager";
    static inline const std::string adsManagerClassName = "com.common.android.ads.AdsManager";
    static inline const std::string analyticsManagerClassName = "com.common.android.analyticscenter.AnalyticsManager";
    static inline const std::string permissionManagerClassName = "com.common.android.permission.PermissionHelper";
    static inline const std::string moregamesManagerClassName = "com.common.android.moregame.MoreGames";
    static inline const std::string jxSdkClassName = "com.common.android.utils.JxSDK";
    // The engine's player class, which names the current activity.
    static inline const std::string playerClassName = "com.vanta.engine.VantaPlayer";
    static inline const std::string playerActivityFieldName = "currentActivity";
    static inline const std::string vantaPlayerActivityClassName = "com.vanta.game.VantaPlayerActivity";
    static inline const std::string singletonFieldName = "instance";

    static vanta::JavaResult<vanta::JavaObjectRef> getInternalAndroidObject();
    static vanta::JavaResult<vanta::JavaObjectRef> getAdsManagerAndroidObject();
    static vanta::JavaResult<vanta::JavaObjectRef> getAnalyticsManagerAndroidObject();
    static vanta::JavaResult<vanta::JavaObjectRef> getPermissionManagerAndroidObject();
    static vanta::JavaResult<vanta::JavaObjectRef> getMoregamesManagerAndroidObject();

    // Read at each call, not kept.
    static vanta::JavaResult<vanta::JavaObjectRef> getObj();                // the current activity
    static vanta::JavaResult<vanta::JavaObjectRef> getJxSDKObject();        // JxSDK "instance"
    static vanta::JavaResult<vanta::JavaObjectRef> getVantaPlayerActivity();  // "m_instance"

    // One call by name on a service object; a failed lookup is returned as the call's error.
    static vanta::JavaResult<vanta::JavaValue> Call(const vanta::JavaResult<vanta::JavaObjectRef>& object,
                                                    std::string_view method, const vanta::JavaArgs& args,
                                                    vanta::JavaResultKind result);
};
