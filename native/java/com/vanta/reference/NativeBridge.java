package com.vanta.reference;

import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;

/**
 * The one way back into the host: sendMessage(object, method, payload), bound by the host's JNI
 * bridge. Callbacks leave from a Java worker thread, as on a device, and in the order they were
 * scheduled.
 */
public final class NativeBridge {
    private static final ScheduledExecutorService worker = Executors.newSingleThreadScheduledExecutor(task -> {
        Thread thread = new Thread(task, "vanta-reference-callbacks");
        thread.setDaemon(true);
        return thread;
    });

    private static final AtomicInteger pending = new AtomicInteger();

    private NativeBridge() {}

    /** Callbacks scheduled and not yet sent (or skipped). */
    public static int pending() {
        return pending.get();
    }

    public static native void sendMessage(String object, String method, String payload);

    static void send(String object, String method, String payload) {
        CallLog.recordSent(object, method, payload);
        try {
            sendMessage(object, method, payload);
        } catch (UnsatisfiedLinkError ex) {
            System.err.println("NativeBridge: no host bound; dropped " + object + "." + method);
        }
    }

    /** Sends after `delayMs` from the callback thread; an empty receiver sends nothing. */
    static void sendLater(long delayMs, String object, String method, String payload) {
        if (object == null || object.isEmpty()) return;
        sendLaterIf(delayMs, () -> true, object, method, payload);
    }

    static void sendLaterIf(long delayMs, BooleanSupplier stillWanted, String object, String method, String payload) {
        if (object == null || object.isEmpty()) return;
        pending.incrementAndGet();
        worker.schedule(() -> {
            try {
                if (stillWanted.getAsBoolean()) send(object, method, payload);
            } finally {
                pending.decrementAndGet();
            }
        }, Math.max(0, delayMs), TimeUnit.MILLISECONDS);
    }
}
