package com.vanta.reference;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * Every call the reference native layer received, as "Owner.method(args)", and every callback it
 * sent, as "object.method(payload)". Arguments show their Java types: strings quoted, longs with
 * "L", maps as {key=value} sorted by key with their class name in front.
 */
public final class CallLog {
    private static final List<String> calls = new ArrayList<>();
    private static final List<String> sentMessages = new ArrayList<>();

    private CallLog() {}

    /** Records a call; throws when the scenario makes this method fail. */
    public static void record(String owner, String method, Object... args) {
        StringBuilder line = new StringBuilder(owner).append('.').append(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            line.append(describe(args[i]));
        }
        line.append(')');
        synchronized (calls) {
            calls.add(line.toString());
        }
        if (Scenario.failsOn(owner, method)) {
            throw new IllegalStateException("scenario makes " + owner + "." + method + " fail");
        }
    }

    static void recordSent(String object, String method, String payload) {
        synchronized (sentMessages) {
            sentMessages.add(object + "." + method + "(" + payload + ")");
        }
    }

    private static String describe(Object arg) {
        if (arg == null) return "null";
        if (arg instanceof String) return "\"" + arg + "\"";
        if (arg instanceof Long) return arg + "L";
        if (arg instanceof Map) {
            return arg.getClass().getName() + new TreeMap<Object, Object>((Map<?, ?>) arg);
        }
        return String.valueOf(arg);
    }

    public static String all() {
        synchronized (calls) {
            return String.join("\n", calls);
        }
    }

    public static String last() {
        synchronized (calls) {
            return calls.isEmpty() ? "" : calls.get(calls.size() - 1);
        }
    }

    public static int count() {
        synchronized (calls) {
            return calls.size();
        }
    }

    public static String sent() {
        synchronized (sentMessages) {
            return String.join("\n", sentMessages);
        }
    }

    public static void clear() {
        synchronized (calls) {
            calls.clear();
        }
        synchronized (sentMessages) {
            sentMessages.clear();
        }
    }
}
