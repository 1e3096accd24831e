package com.common.android.ads;

import com.vanta.reference.Reference;

import java.util.Collections;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

/**
 * Ads of the reference native layer. The scenario's "ads" object configures each ad type by its
 * number: {"2724": {"available": true, "outcome": "rewarded", "item": "coins", "amount": 5}}.
 * Outcomes: "closed" (expands, then collapses), "rewarded" (expands, rewards, collapses), "failed"
 * (reports "error", default VIDEO_PLAYBACK_ERROR or INTERSTITIAL_SHOWING_ERROR by type). A banner
 * expands and stays until removed. Without configuration every ad type is available and closes;
 * a rewarded ad rewards.
 */
public final class AdsManager {
    public static AdsManager instance = new AdsManager();

    private static final String OWNER = "AdsManager";
    private static final int BANNER = 2720;
    private static final int REWARDED = 2724;
    private String gameObjectName = "[PluginManager]";
    private final Set<Integer> onScreen = Collections.synchronizedSet(new HashSet<>());
    private boolean interrupted;

    private static void record(String method, Object... args) {
        Reference.record(OWNER, method, args);
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> config(int adType) {
        Object entry = Reference.object("ads").get(String.valueOf(adType));
        return entry instanceof Map ? (Map<String, Object>) entry : Collections.emptyMap();
    }

    private static String adPayload(int adType, String adId, String error) {
        return "{\"ad_type\":" + adType + ",\"ad_id\":" + Reference.quote(adId) + ",\"error_msg\":"
                + Reference.quote(error) + "}";
    }

    public boolean showAd(int adType) {
        record("showAd", adType);
        Map<String, Object> ad = config(adType);
        if (interrupted || !Reference.boolIn(ad, "available", true)) return false;
        long step = Reference.callbackDelayMs();
        String adId = Reference.textIn(ad, "adId", "reference-" + adType);
        String outcome = Reference.textIn(ad, "outcome", adType == REWARDED ? "rewarded" : "closed");
        if (outcome.equals("failed")) {
            String fallback = adType == REWARDED ? "VIDEO_PLAYBACK_ERROR" : "INTERSTITIAL_SHOWING_ERROR";
            send(step, "OnAdsFailed", adPayload(adType, adId, Reference.textIn(ad, "error", fallback)));
            return true;
        }
        onScreen.add(adType);
        send(step, "OnAdsLoaded", adPayload(adType, adId, ""));
        send(2 * step, "OnAdsExpanded", adPayload(adType, adId, ""));
        if (adType == BANNER) return true;
        long at = 3 * step;
        if (outcome.equals("rewarded")) {
            String reward = "{\"item_name\":" + Reference.quote(Reference.textIn(ad, "item", "reward"))
                    + ",\"amount\":" + Reference.numberIn(ad, "amount", 1)
                    + ",\"isskipped\":" + (Reference.boolIn(ad, "skipped", false) ? 1 : 0) + "}";
            send(at, "OnRewarded", reward);
            at += step;
        }
        collapse(at, adType, adId);
        return true;
    }

    public void removeAd(int adType) {
        record("removeAd", adType);
        if (onScreen.contains(adType)) collapse(Reference.callbackDelayMs(), adType, "reference-" + adType);
    }

    public void setBannerPosition(int adType, int position) { record("setBannerPosition", adType, position); }

    public void setGameObjName(String name) {
        record("setGameObjName", name);
        gameObjectName = name;
    }

    public int getAdBannerWidth(int adType) {
        record("getAdBannerWidth", adType);
        return (int) Reference.number("bannerWidth", 320);
    }

    public int getAdBannerHeight(int adType) {
        record("getAdBannerHeight", adType);
        return (int) Reference.number("bannerHeight", 50);
    }

    public void interruptAds() {
        record("interruptAds");
        interrupted = true;
    }

    public void recoveryAds() {
        record("recoveryAds");
        interrupted = false;
    }

    private void collapse(long at, int adType, String adId) {
        onScreen.remove(adType);
        send(at, "OnAdsWillCollapse", adPayload(adType, adId, ""));
        send(at + Reference.callbackDelayMs(), "OnAdsCollapsed", adPayload(adType, adId, ""));
    }

    private void send(long delayMs, String method, String payload) {
        Reference.sendLater(delayMs, gameObjectName, method, payload);
    }
}
