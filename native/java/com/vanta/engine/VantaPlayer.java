package com.vanta.engine;

import com.vanta.game.VantaPlayerActivity;

/** The engine's player class: it names the app's current activity. */
public final class VantaPlayer {
    public static VantaPlayerActivity currentActivity = VantaPlayerActivity.m_instance;

    private VantaPlayer() {}
}
