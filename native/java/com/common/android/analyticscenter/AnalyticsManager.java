package com.common.android.analyticscenter;

import com.vanta.reference.Reference;

import java.util.HashMap;

/** Analytics of the reference native layer: records every event, answers the debug flag. */
public final class AnalyticsManager {
    public static AnalyticsManager instance = new AnalyticsManager();

    private static final String OWNER = "AnalyticsManager";
    private Boolean debugMode;

    private static void record(String method, Object... args) {
        Reference.record(OWNER, method, args);
    }

    public void startSession(int type) { record("startSession", type); }

    public void startAllSessions() { record("startAllSessions"); }

    public void endSession() { record("endSession"); }

    public void sendEvent(String action, String label) { record("sendEvent", action, label); }

    public void sendEvent(String category, String action, String label, long value) {
        record("sendEvent", category, action, label, value);
    }

    public void sendScreenEvent(String screenName) { record("sendScreenEvent", screenName); }

    public void setDebugMode(boolean debug) {
        record("setDebugMode", debug);
        debugMode = debug;
    }

    public boolean getDebugMode() {
        record("getDebugMode");
        return debugMode != null ? debugMode : Reference.bool("analyticsDebug", false);
    }

    public void setGameObjName(String name) { record("setGameObjName", name); }

    public void sendEventByMap(String eventName, HashMap<String, String> parameters) {
        record("sendEventByMap", eventName, parameters);
    }

    public void setSubAppName(String name) { record("setSubAppName", name); }

    public void setUserProperties(String property, String name) { record("setUserProperties", property, name); }
}
