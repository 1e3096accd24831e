package com.vanta.reference;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * What the reference native layer answers and how its callbacks go, read from a JSON scenario.
 * Values are looked up at each call, so a test may load another scenario between two calls.
 *
 * The first scenario comes from the system property "vanta.scenario" or the environment variable
 * VANTA_NATIVE_SCENARIO (a file path); without either, every key has its default.
 */
public final class Scenario {
    private static Map<String, Object> values = Collections.emptyMap();

    static {
        String path = System.getProperty("vanta.scenario");
        if (path == null || path.isEmpty()) path = System.getenv("VANTA_NATIVE_SCENARIO");
        if (path != null && !path.isEmpty()) {
            try {
                load(path);
            } catch (IOException | IllegalArgumentException ex) {
                System.err.println("Scenario: cannot read " + path + ": " + ex.getMessage());
            }
        }
    }

    private Scenario() {}

    public static void load(String path) throws IOException {
        loadText(new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.UTF_8));
    }

    /** Replaces the scenario; a text that is not a JSON object is refused and the old one stays. */
    @SuppressWarnings("unchecked")
    public static synchronized void loadText(String json) {
        Object parsed = Json.parse(json);
        if (!(parsed instanceof Map)) throw new IllegalArgumentException("scenario must be a JSON object");
        values = (Map<String, Object>) parsed;
    }

    public static synchronized void reset() {
        values = Collections.emptyMap();
    }

    static synchronized Object get(String key) {
        return values.get(key);
    }

    static boolean bool(String key, boolean fallback) {
        Object value = get(key);
        return value instanceof Boolean ? (Boolean) value : fallback;
    }

    static long number(String key, long fallback) {
        Object value = get(key);
        return value instanceof Double ? ((Double) value).longValue() : fallback;
    }

    static double real(String key, double fallback) {
        Object value = get(key);
        return value instanceof Double ? (Double) value : fallback;
    }

    static String text(String key, String fallback) {
        Object value = get(key);
        return value instanceof String ? (String) value : fallback;
    }

    @SuppressWarnings("unchecked")
    static Map<String, Object> object(String key) {
        Object value = get(key);
        return value instanceof Map ? (Map<String, Object>) value : Collections.emptyMap();
    }

    @SuppressWarnings("unchecked")
    static List<Object> list(String key) {
        Object value = get(key);
        return value instanceof List ? (List<Object>) value : Collections.emptyList();
    }

    static String textIn(Map<String, Object> map, String key, String fallback) {
        Object value = map.get(key);
        return value instanceof String ? (String) value : fallback;
    }

    static boolean boolIn(Map<String, Object> map, String key, boolean fallback) {
        Object value = map.get(key);
        return value instanceof Boolean ? (Boolean) value : fallback;
    }

    static long numberIn(Map<String, Object> map, String key, long fallback) {
        Object value = map.get(key);
        return value instanceof Double ? ((Double) value).longValue() : fallback;
    }

    /** "failOn": names ("method" or "Class.method") whose calls throw, to exercise error paths. */
    static boolean failsOn(String owner, String method) {
        for (Object name : list("failOn")) {
            if (method.equals(name) || (owner + "." + method).equals(name)) return true;
        }
        return false;
    }

    /** Milliseconds between one callback of a sequence and the next. */
    static long callbackDelayMs() {
        return number("callbackDelayMs", 20);
    }
}
