/*
 * Starts one JVM on first use and brings it back to a known state before each test. SetUpTestSuite
 * fills the static bridge once; SetUp installs it, waits out callbacks of the previous test, loads
 * an empty scenario and clears the call log, in that order. The log readers and LoadScenario are
 * static Java calls over the same bridge. Messages from Java threads stay queued until
 * DeliverUntil hands them out on the calling thread.
 */
#include "tests/native/JvmTestSupport.h"

#include <cstdlib>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/SendMessage.h"
#include "native/ReferenceNativeLayer.h"

// Sanitizer defaults for this executable: the JVM takes SIGSEGV for its own null checks and
// safepoints, and keeps allocations for the life of the process.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

namespace vanta::test {

std::shared_ptr<JavaBridge> JvmTest::bridge_;

void JvmTest::SetUpTestSuite() {
    if (bridge_) return;
    // A process holds one JVM; every suite of this executable shares it.
    auto started = StartReferenceNativeLayer();
    ASSERT_TRUE(started.ok()) << started.error();
    bridge_ = started.value();
}

void JvmTest::SetUp() {
    // A fatal failure in the suite's set-up does not keep its tests from running, so each test
    // checks the bridge before using it.
    ASSERT_TRUE(bridge_) << "the JVM did not start";
    if (std::getenv("VANTA_TEST_QUIET")) Log::SetEchoToStderr(false);
    Log::SetMainThread();
    SetJavaBridge(bridge_);
    // Must come before the log is cleared, or a late callback of the previous test could be
    // recorded in this one's log.
    SettleCallbacks();
    LoadScenario("{}");
    auto cleared = bridge_->CallStatic("com.vanta.reference.CallLog", "clear", {}, JavaResultKind::None);
    ASSERT_TRUE(cleared.ok()) << cleared.error();
}

void JvmTest::TearDown() {
    SendMessage::ClearQueue();
    // Only uninstalls the bridge; bridge_ keeps the JVM's handle for the next test.
    SetJavaBridge(nullptr);
}

std::string JvmTest::CallLogText(const char* method) {
    auto text = ResultAsString(bridge_->CallStatic("com.vanta.reference.CallLog", method, {}, JavaResultKind::String));
    EXPECT_TRUE(text.ok()) << text.error();
    return text.value_or("");
}

std::string JvmTest::LastCall() { return CallLogText("last"); }
std::string JvmTest::AllCalls() { return CallLogText("all"); }
std::string JvmTest::SentMessages() { return CallLogText("sent"); }

void JvmTest::LoadScenario(const std::string& json) {
    auto loaded = bridge_->CallStatic("com.vanta.reference.Scenario", "loadText", {json}, JavaResultKind::None);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

void JvmTest::SettleCallbacks() {
    // Bounds the wait to five seconds; after that the loop ends and the queue is dropped all the
    // same.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        auto pending = ResultAsInt(
            bridge_->CallStatic("com.vanta.reference.NativeBridge", "pending", {}, JavaResultKind::Int));
        ASSERT_TRUE(pending.ok()) << pending.error();
        if (pending.value() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SendMessage::ClearQueue();
}

bool JvmTest::DeliverUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // Delivery comes before the condition and the deadline are tested, so at least one
        // delivery happens even with a deadline of zero.
        SendMessage::DeliverQueued();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vanta::test
