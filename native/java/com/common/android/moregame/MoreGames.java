package com.common.android.moregame;

import com.vanta.reference.Reference;

/**
 * More-games of the reference native layer. Answers from the scenario's "moreGames" object
 * ("iconsPath", "buttonImagePath", ...) and calls back the object registered by setGameObjName.
 */
public final class MoreGames {
    public static MoreGames instance = new MoreGames();

    private static final String OWNER = "MoreGames";
    private String gameObjectName = "";

    private static void record(String method, Object... args) {
        Reference.record(OWNER, method, args);
    }

    private static String text(String key) {
        return Reference.textIn(Reference.object("moreGames"), key, "");
    }

    public void setGameObjName(String name) {
        record("setGameObjName", name);
        gameObjectName = name;
    }

    public String getButtonImagePath() {
        record("getButtonImagePath");
        return text("buttonImagePath");
    }

    public String getDefaultAppIconPath() {
        record("getDefaultAppIconPath");
        return text("defaultAppIconPath");
    }

    public String getFirstAppIconPath() {
        record("getFirstAppIconPath");
        return text("firstAppIconPath");
    }

    public String getSmallButtonImagePath() {
        record("getSmallButtonImagePath");
        return text("smallButtonImagePath");
    }

    public void show(int animation) {
        record("show", animation);
        long step = Reference.callbackDelayMs();
        Reference.sendLater(step, gameObjectName, "OnMoreGameDidAppear", "");
        Reference.sendLater(2 * step, gameObjectName, "OnMoreGameDidDisappear", "");
    }

    public String getIconsPathForVntaa3D() {
        record("getIconsPathForVntaa3D");
        return text("iconsPath");
    }

    public void init() {
        record("init");
        Reference.sendLater(Reference.callbackDelayMs(), gameObjectName, "OnMoreGameDownloadImagesFinished", "");
    }

    public void clickedMoreGameButton(int index) { record("clickedMoreGameButton", index); }

    public void moreGameIconChanged(int index) { record("moreGameIconChanged", index); }
}
