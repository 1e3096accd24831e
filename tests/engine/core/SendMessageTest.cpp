/*
 * Checks a message queue that other threads can post to and whose handlers run on the thread that
 * steps the engine. Post only stores the message, and delivery happens during Step by receiver and
 * method name. A receiver lasts as long as the object Register returns, so the tests keep it in a
 * local.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/SendMessage.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

class SendMessageTest : public test::EngineHarness {
protected:
    // The queue is shared between tests, so leftovers are dropped before the next one.
    ~SendMessageTest() override { SendMessage::ClearQueue(); }
};

TEST_F(SendMessageTest, MessageFromAnotherThreadArrivesOnTheMainThreadAtTheNextFrame) {
    std::vector<std::string> received;
    std::thread::id deliveredOn;
    auto registration = SendMessage::Register("[PluginManager]", "OnNetworkIsReady", [&](const std::string& payload) {
        received.push_back(payload);
        deliveredOn = std::this_thread::get_id();
    });
    std::thread sender([] {
        SendMessage::Post("[PluginManager]", "OnNetworkIsReady", "1");
        SendMessage::Post("[PluginManager]", "OnNetworkIsReady", "2");
    });
    // After the join both posts are done, so one Step must deliver them, in the order sent.
    sender.join();
    EXPECT_TRUE(received.empty()) << "nothing runs on the sender's thread";
    Step();
    EXPECT_EQ(received, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(SendMessageTest, UnknownReceiverIsLoggedAndDropped) {
    std::vector<std::string> received;
    auto registration = SendMessage::Register("[A]", "M", [&](const std::string& p) { received.push_back(p); });
    // One message misses on the method, the other on the object: both names have to match.
    SendMessage::Post("[A]", "Other", "x");
    SendMessage::Post("[B]", "M", "y");
    Step();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(log.Count("no receiver"), 2);
}

TEST_F(SendMessageTest, RegistrationEndsWithItsOwner) {
    int calls = 0;
    {
        auto registration = SendMessage::Register("[A]", "M", [&](const std::string&) { ++calls; });
        EXPECT_TRUE(SendMessage::HasReceiver("[A]", "M"));
    }
    EXPECT_FALSE(SendMessage::HasReceiver("[A]", "M"));
    SendMessage::Post("[A]", "M", "");
    Step();
    EXPECT_EQ(calls, 0);
}

TEST_F(SendMessageTest, AFailingHandlerDoesNotStopTheQueue) {
    int calls = 0;
    auto bad = SendMessage::Register("[A]", "M", [](const std::string&) { throw std::runtime_error("handler broke"); });
    auto good = SendMessage::Register("[A]", "N", [&](const std::string&) { ++calls; });
    // The failing handler is queued first, so a count of 1 shows that delivery went on after the
    // throw.
    SendMessage::Post("[A]", "M", "");
    SendMessage::Post("[A]", "N", "");
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains(LogType::Exception, "handler broke"));
}

}  // namespace
}  // namespace vanta
