package com.common.android.utils;

import com.vanta.reference.Reference;

/**
 * The start notice. After "networkReadyDelayMs" (default 0) it reports "OnNetworkIsReady" to
 * "[PluginManager]" with "networkReadyPayload"; a scenario with "networkReady": false never does.
 */
public final class JxSDK {
    public static JxSDK instance = new JxSDK();

    public void vantaIsReady() {
        Reference.record("JxSDK", "vantaIsReady");
        if (!Reference.bool("networkReady", true)) return;
        Reference.sendLater(Reference.number("networkReadyDelayMs", 0), "[PluginManager]", "OnNetworkIsReady",
                Reference.text("networkReadyPayload", "true"));
    }
}
