package com.vanta.reference;

import java.util.List;
import java.util.Map;
import java.util.function.BooleanSupplier;

/** What the reference service classes share: recording calls, reading the scenario, calling back. */
public final class Reference {
    private Reference() {}

    public static void record(String owner, String method, Object... args) {
        CallLog.record(owner, method, args);
    }

    public static Object value(String key) { return Scenario.get(key); }

    public static boolean bool(String key, boolean fallback) { return Scenario.bool(key, fallback); }

    public static long number(String key, long fallback) { return Scenario.number(key, fallback); }

    public static double real(String key, double fallback) { return Scenario.real(key, fallback); }

    public static String text(String key, String fallback) { return Scenario.text(key, fallback); }

    public static Map<String, Object> object(String key) { return Scenario.object(key); }

    public static List<Object> list(String key) { return Scenario.list(key); }

    public static String textIn(Map<String, Object> map, String key, String fallback) {
        return Scenario.textIn(map, key, fallback);
    }

    public static boolean boolIn(Map<String, Object> map, String key, boolean fallback) {
        return Scenario.boolIn(map, key, fallback);
    }

    public static long numberIn(Map<String, Object> map, String key, long fallback) {
        return Scenario.numberIn(map, key, fallback);
    }

    public static long callbackDelayMs() { return Scenario.callbackDelayMs(); }

    public static String quote(String text) { return Json.quote(text); }

    public static void sendLater(long delayMs, String object, String method, String payload) {
        NativeBridge.sendLater(delayMs, object, method, payload);
    }

    /** Sends later only if `stillWanted` holds when the time comes (a stopped sequence sends no more). */
    public static void sendLaterIf(long delayMs, BooleanSupplier stillWanted, String object, String method,
            String payload) {
        NativeBridge.sendLaterIf(delayMs, stillWanted, object, method, payload);
    }
}
