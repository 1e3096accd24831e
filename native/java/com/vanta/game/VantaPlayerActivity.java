package com.vanta.game;

import com.vanta.reference.Reference;

/** The app's activity in the reference native layer; it records and never ends the process. */
public final class VantaPlayerActivity {
    public static VantaPlayerActivity m_instance = new VantaPlayerActivity();

    private static final String OWNER = "VantaPlayerActivity";

    public void quitGame() { Reference.record(OWNER, "quitGame"); }

    public void setCanShowAd(boolean canShow) { Reference.record(OWNER, "setCanShowAd", canShow); }

    public boolean GetHasVibrator() {
        Reference.record(OWNER, "GetHasVibrator");
        return Reference.bool("hasVibrator", true);
    }

    public void VibrateCall(long milliseconds) { Reference.record(OWNER, "VibrateCall", milliseconds); }
}
