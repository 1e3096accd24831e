#pragma once
// Stand-ins for calls that only the iOS native layer serves; this build has no iOS native side.
class IOSNative {
public:
    static void StartHapticFeedback(int type);  // writes "shake" to the log
    static bool GreaterIOS_14();
    static bool DeviceIsPhone();
};
