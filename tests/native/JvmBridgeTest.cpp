// The JNI bridge against a real JVM running the reference native layer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/SendMessage.h"
#include "services/native/AndroidHelper.h"
#include "tests/native/JvmTestSupport.h"

namespace vanta::test {
namespace {

using BridgeTest = JvmTest;

// Reduces a result of whatever value type to its error text, so calls that yield objects, numbers
// or nothing fit one table. Success becomes the empty string, which the table's loop counts as a
// missing failure.
template <class T>
std::string ErrorOf(const JavaResult<T>& result) {
    return result.ok() ? std::string() : result.error();
}

struct ErrorCase {
    const char* name;
    // Takes the bridge as a parameter, so the table only describes the calls; each one runs inside
    // the loop, under its own trace name.
    std::function<std::string(JavaBridge&)> call;  // the error text, empty on success
    std::vector<std::string> expectedFragments;
};

TEST_F(BridgeTest, JavaFailuresComeBackAsErrorValuesAndLeaveNoPendingException) {
    LoadScenario(R"({"failOn": ["makeToast"]})");
    // Looks the receiver up again on every use, so no object is carried from one case to the next.
    // The lookup has to succeed even though the scenario makes makeToast fail.
    auto internal = [](JavaBridge& bridge) {
        return bridge.GetStaticObject("com.common.android.InternalInterfaceManager", "instance").value();
    };
    // The bridge derives the JNI signature from the argument kinds and the requested result kind,
    // and the error text quotes it: a std::string with None gives (Ljava/lang/String;)V, an
    // int32_t gives (I)V, and no arguments with Int give ()I. A wrong kind therefore fails as a
    // missing method, not as a conversion error.
    const std::vector<ErrorCase> cases = {
        {"thrown by the method",
         [&](JavaBridge& b) { return ErrorOf(b.CallMethod(internal(b), "makeToast", {std::string("hi")}, JavaResultKind::None)); },
         {"makeToast(Ljava/lang/String;)V", "java.lang.IllegalStateException", "scenario makes InternalInterfaceManager.makeToast fail"}},
        {"missing class",
         [](JavaBridge& b) { return ErrorOf(b.CallStatic("com.common.android.Missing", "x", {}, JavaResultKind::None)); },
         {"com.common.android.Missing", "ClassNotFoundException"}},
        {"missing method",
         [&](JavaBridge& b) { return ErrorOf(b.CallMethod(internal(b), "noSuchMethod", {}, JavaResultKind::None)); },
         {"noSuchMethod()V", "java.lang.NoSuchMethodError"}},
        {"argument kinds that match no overload",
         [&](JavaBridge& b) { return ErrorOf(b.CallMethod(internal(b), "makeToast", {std::int32_t{3}}, JavaResultKind::None)); },
         {"makeToast(I)V", "NoSuchMethodError"}},
        {"result kind that matches no method",
         [&](JavaBridge& b) { return ErrorOf(b.CallMethod(internal(b), "isTablet", {}, JavaResultKind::Int)); },
         {"isTablet()I", "NoSuchMethodError"}},
        {"missing static field",
         [](JavaBridge& b) { return ErrorOf(b.GetStaticObject("com.common.android.ads.AdsManager", "nothing")); },
         {"AdsManager.nothing", "NoSuchFieldException"}},
        {"static field that is not an object",
         [](JavaBridge& b) { return ErrorOf(b.GetStaticObject("java.lang.Integer", "MAX_VALUE")); },
         {"Integer.MAX_VALUE", "not an object field"}},
    };
    for (const auto& errorCase : cases) {
        SCOPED_TRACE(errorCase.name);
        const std::string error = errorCase.call(bridge());
        // An empty text means the call succeeded, and then there is nothing to search for
        // fragments.
        ASSERT_FALSE(error.empty());
        for (const auto& fragment : errorCase.expectedFragments) {
            EXPECT_NE(error.find(fragment), std::string::npos) << error;
        }
        // The JVM is usable straight after: nothing was left pending.
        auto after = bridge().CallMethod(internal(bridge()), "isTablet", {}, JavaResultKind::Boolean);
        // The same isTablet that is not found with an Int result is found with Boolean, so this
        // also shows that the earlier failure came from the requested kind alone.
        ASSERT_TRUE(after.ok()) << after.error();
    }
}

TEST_F(BridgeTest, TextCrossesTheBridgeUnchangedInBothDirections) {
    // Holds UTF-8 sequences of two, three and four bytes. The four-byte one matters most, because
    // JNI's modified UTF-8 has no such form and writes the character as a surrogate pair, so a
    // plain byte copy would change it.
    const std::string text = "h\xC3\xA9llo \xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x98\x80";
    // The text is pasted into the JSON as it is, which works because it holds no quote, backslash
    // or control character.
    LoadScenario(R"({"appName": ")" + text + R"("})");
    auto object = bridge().GetStaticObject("com.common.android.InternalInterfaceManager", "instance");
    ASSERT_TRUE(object.ok()) << object.error();
    auto name = ResultAsString(bridge().CallMethod(object.value(), "getAppName", {}, JavaResultKind::String));
    ASSERT_TRUE(name.ok()) << name.error();
    EXPECT_EQ(name.value(), text);
    // The other direction: the Java side records the argument it received, and the record is read
    // back and compared byte for byte.
    ASSERT_TRUE(bridge().CallMethod(object.value(), "makeToast", {text}, JavaResultKind::None).ok());
    EXPECT_EQ(LastCall(), "InternalInterfaceManager.makeToast(\"" + text + "\")");
}

TEST_F(BridgeTest, ThreadsUnknownToTheJvmAreAttachedForTheirCalls) {
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is copied because the loop changes it while the threads run; the rest is captured by
        // reference, which holds because all threads are joined before those locals go away.
        threads.emplace_back([&, i] {
            auto object = bridge().GetStaticObject("com.common.android.analyticscenter.AnalyticsManager", "instance");
            // A failed lookup just leaves this thread uncounted, so the total below falls short of
            // 4.
            if (!object) return;
            auto sent = bridge().CallMethod(object.value(), "sendScreenEvent", {"screen" + std::to_string(i)},
                                            JavaResultKind::None);
            if (sent) ++succeeded;
        });
    }
    // Joining comes before the count and the log are read, so both are complete.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), 4);
    const std::string calls = AllCalls();
    // The threads finish in no fixed order, so each event is looked for anywhere in the whole log
    // instead of in the last entry.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(calls.find("sendScreenEvent(\"screen" + std::to_string(i) + "\")"), std::string::npos) << calls;
    }
}

TEST_F(BridgeTest, CallbackFromAJavaThreadIsDeliveredOnTheMainThreadAtTheNextDelivery) {
    LoadScenario(R"({"networkReadyDelayMs": 30, "networkReadyPayload": "ready"})");
    std::string payload;
    std::thread::id deliveredOn;
    // The handler writes to locals of this test, which the checks below read on the same thread
    // that delivers.
    auto registration = SendMessage::Register("[PluginManager]", "OnNetworkIsReady", [&](const std::string& text) {
        payload = text;
        deliveredOn = std::this_thread::get_id();
    });
    auto jxSdk = AndroidHelper::getJxSDKObject();
    ASSERT_TRUE(jxSdk.ok()) << jxSdk.error();
    ASSERT_TRUE(bridge().CallMethod(jxSdk.value(), "vantaIsReady", {}, JavaResultKind::None).ok());
    // Holds even if the 30 ms have already passed, because a message from Java waits in the queue
    // until something delivers it.
    EXPECT_TRUE(payload.empty()) << "nothing arrives before the delay and a delivery";

    // Delivers on this thread, so the thread id stored by the handler must be the test's own and
    // not that of the Java thread that sent the message.
    ASSERT_TRUE(DeliverUntil([&] { return !payload.empty(); }));
    EXPECT_EQ(payload, "ready");
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_EQ(SentMessages(), "[PluginManager].OnNetworkIsReady(ready)");
}

TEST_F(BridgeTest, NoNetworkReadyNoticeWhenTheScenarioWithholdsIt) {
    LoadScenario(R"({"networkReady": false})");
    auto jxSdk = AndroidHelper::getJxSDKObject();
    ASSERT_TRUE(jxSdk.ok()) << jxSdk.error();
    ASSERT_TRUE(bridge().CallMethod(jxSdk.value(), "vantaIsReady", {}, JavaResultKind::None).ok());
    // Proves that the call reached Java, so the empty list of sent messages is not simply the
    // result of a call that never happened.
    EXPECT_EQ(LastCall(), "JxSDK.vantaIsReady()");
    EXPECT_EQ(SentMessages(), "");
}

TEST_F(BridgeTest, ABrokenScenarioIsRefusedAndTheOldOneStays) {
    LoadScenario(R"({"appStoreName": "Kept"})");
    // The JSON stops after the colon. The call goes straight to the bridge because LoadScenario
    // would report the refusal as a test failure.
    auto refused = bridge().CallStatic("com.vanta.reference.Scenario", "loadText", {std::string("{\"appStoreName\": ")},
                                       JavaResultKind::None);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("IllegalArgumentException"), std::string::npos) << refused.error();
    auto object = bridge().GetStaticObject("com.common.android.InternalInterfaceManager", "instance");
    ASSERT_TRUE(object.ok());
    auto name = ResultAsString(bridge().CallMethod(object.value(), "getAppStoreName", {}, JavaResultKind::String));
    // The name from the first scenario is still served, so the refused text replaced nothing.
    EXPECT_EQ(name.value_or(""), "Kept");
}

}  // namespace
}  // namespace vanta::test
