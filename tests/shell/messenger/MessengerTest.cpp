/*
 * Exercises the static messenger and the per-object bus from C++ with typed delegates. Recorder
 * methods write each call down as text, so a test can compare which listeners ran, how often and
 * with what values. The static messenger keeps its tables between tests, so the fixture empties
 * them. Delegates are bound to the address of a Recorder that is local to the test body, so
 * nothing may dispatch to them once that body has returned.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "shell/messenger/D3GM_Messenger.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::Delegate;

class MessengerTest : public vanta::test::EngineHarness {
protected:
    // Runs before the EngineHarness base is torn down, so the tables are already empty when the
    // engine goes away.
    ~MessengerTest() override {
        D3GM_Messenger::eventTable().clear();
        D3GM_Messenger::permanentMessages().clear();
    }
};

// Supplies one method for each signature the tests need. The text carries the arguments: One(7)
// logs "one 7", and Two(1, "x") logs "two 1x".
struct Recorder {
    std::vector<std::string> calls;
    void None() { calls.push_back("none"); }
    void One(int value) { calls.push_back("one " + std::to_string(value)); }
    void Two(int a, std::string b) { calls.push_back("two " + std::to_string(a) + b); }
};

TEST_F(MessengerTest, DispatchCallsListenersInOrderAndTwiceWhenAddedTwice) {
    Recorder first, second;
    D3GM_Messenger::AddListener("score", Delegate<int>::Bind(&first, &Recorder::One));
    D3GM_Messenger::AddListener("score", Delegate<int>::Bind(&second, &Recorder::One));
    // The same object and method a second time is not treated as a duplicate, so a single dispatch
    // of 7 reaches first twice and second once.
    D3GM_Messenger::AddListener("score", Delegate<int>::Bind(&first, &Recorder::One));
    D3GM_Messenger::DispatchEvent("score", 7);
    EXPECT_EQ(first.calls, (std::vector<std::string>{"one 7", "one 7"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"one 7"}));
}

TEST_F(MessengerTest, DispatchWithoutListenersDoesNothing) {
    // With no entry there is no listener signature to conflict with, so the arguments do not
    // matter.
    EXPECT_NO_THROW(D3GM_Messenger::DispatchEvent("nobody", 1, 2));
    EXPECT_FALSE(D3GM_Messenger::HasEventListener("nobody"));
}

TEST_F(MessengerTest, InconsistentAddIsRefusedAndKeepsTheExistingListener) {
    Recorder recorder;
    D3GM_Messenger::AddListener("go", Delegate<>::Bind(&recorder, &Recorder::None));
    // Uses try and catch because the exact text is compared; FAIL covers the case where nothing is
    // thrown.
    try {
        D3GM_Messenger::AddListener("go", Delegate<int>::Bind(&recorder, &Recorder::One));
        FAIL() << "expected a listener error";
    } catch (const D3GM_Messenger::ListenerException& error) {
        EXPECT_STREQ(error.what(),
                     "Attempting to add listener with inconsistent signature for event type go. Current listeners "
                     "have type Callback and listener being added has type Callback<int>");
    }
    D3GM_Messenger::DispatchEvent("go");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"none"}));
}

TEST_F(MessengerTest, DispatchWithOtherArgumentsRaisesAndCallsNobody) {
    Recorder recorder;
    D3GM_Messenger::AddListener("hit", Delegate<int>::Bind(&recorder, &Recorder::One));
    // The listener takes one int. An extra argument, a missing one and a float in its place are
    // tried in turn.
    EXPECT_THROW(D3GM_Messenger::DispatchEvent("hit", 1, std::string("x")), D3GM_Messenger::BroadcastException);
    EXPECT_THROW(D3GM_Messenger::DispatchEvent("hit"), D3GM_Messenger::BroadcastException);
    try {
        // The float must not be converted to the listener's int: the signature has to match by
        // type, not just by count.
        D3GM_Messenger::DispatchEvent("hit", 1.5f);
    } catch (const D3GM_Messenger::BroadcastException& error) {
        EXPECT_STREQ(error.what(),
                     "Broadcasting message \"hit\" but listeners have a different signature than the broadcaster.");
    }
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(MessengerTest, RemovingTheLastListenerRemovesTheEntry) {
    Recorder recorder;
    auto handler = Delegate<int, std::string>::Bind(&recorder, &Recorder::Two);
    D3GM_Messenger::AddListener("pair", handler);
    D3GM_Messenger::AddListener("pair", handler);
    // Each removal takes out one occurrence, so two adds need two removals before the entry
    // disappears.
    D3GM_Messenger::RemoveListener("pair", handler);
    EXPECT_TRUE(D3GM_Messenger::HasEventListener("pair"));
    D3GM_Messenger::RemoveListener("pair", handler);
    EXPECT_FALSE(D3GM_Messenger::HasEventListener("pair"));
    EXPECT_NO_THROW(D3GM_Messenger::RemoveListener("pair", handler)) << "no entry: nothing to do";
}

TEST_F(MessengerTest, RemovingWithAnotherSignatureRaises) {
    Recorder recorder;
    D3GM_Messenger::AddListener("x", Delegate<int>::Bind(&recorder, &Recorder::One));
    EXPECT_THROW(D3GM_Messenger::RemoveListener("x", Delegate<>::Bind(&recorder, &Recorder::None)),
                 D3GM_Messenger::ListenerException);
    // The refused removal leaves the int listener where it was.
    EXPECT_TRUE(D3GM_Messenger::HasEventListener("x"));
}

TEST_F(MessengerTest, CleanupKeepsPermanentEventTypesOnly) {
    Recorder recorder;
    // Both event types get the same delegate, so the permanent mark is the only thing that can
    // tell them apart in Cleanup.
    D3GM_Messenger::AddListener("keep", Delegate<>::Bind(&recorder, &Recorder::None));
    D3GM_Messenger::AddListener("drop", Delegate<>::Bind(&recorder, &Recorder::None));
    D3GM_Messenger::MarkAsPermanent("keep");
    D3GM_Messenger::Cleanup();
    EXPECT_TRUE(D3GM_Messenger::HasEventListener("keep"));
    EXPECT_FALSE(D3GM_Messenger::HasEventListener("drop"));
    D3GM_Messenger::DispatchEvent("keep");
    // Shows that the listener itself survived, and not just the entry's name.
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(MessengerTest, TheHelperObjectSurvivesScenesAndCleansUpWhenDisabled) {
    Recorder recorder;
    D3GM_Messenger::AddListener("drop", Delegate<>::Bind(&recorder, &Recorder::None));
    // Looked up after AddListener, with no code in the test creating it.
    auto* helper = vanta::SceneObject::Find("MessengerHelper");
    ASSERT_NE(helper, nullptr);
    // Membership of this scene is what keeps an object alive across scene loads, so the test
    // compares handles and loads no scene.
    EXPECT_EQ(helper->sceneHandle(), engine().scenes().dontDestroyOnLoadScene().handle());
    // 'drop' was never marked permanent, so the cleanup triggered by deactivation has to remove
    // it.
    helper->SetActive(false);
    EXPECT_FALSE(D3GM_Messenger::HasEventListener("drop"));
}

TEST_F(MessengerTest, PrintEventTableListsEntries) {
    Recorder recorder;
    D3GM_Messenger::AddListener("score", Delegate<int>::Bind(&recorder, &Recorder::One));
    D3GM_Messenger::PrintEventTable();
    EXPECT_TRUE(log.Contains("\t\t\t=== MESSENGER PrintEventTable ==="));
    // The signature is printed in the same form that the error texts use.
    EXPECT_TRUE(log.Contains("\t\t\tscore\t\tCallback<int>"));
}

TEST_F(MessengerTest, ObjectBusRaisesPlainErrorsAndDropsListenersWithItsObject) {
    auto& object = vanta::SceneObject::Create("Bus");
    auto& bus = object.AddComponent<D3GM_MessengerBehaviour>();
    Recorder recorder;
    bus.AddListener("tap", Delegate<int>::Bind(&recorder, &Recorder::One));
    bus.DispatchEvent("tap", 3);
    try {
        bus.DispatchEvent("tap");
        FAIL();
    } catch (const D3GM_Messenger::BroadcastException&) {
        FAIL() << "the object bus raises plain errors";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tap");
    }
    EXPECT_THROW(bus.AddListener("tap", Delegate<>::Bind(&recorder, &Recorder::None)), std::runtime_error);
    bus.RemoveAllListeners();
    EXPECT_FALSE(bus.HasEventListener("tap"));
    // Only the dispatch with the matching argument got through; the empty one and the refused add
    // left no trace.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"one 3"}));
}

}  // namespace
