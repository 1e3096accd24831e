#pragma once
// The JVM-backed test fixture: one JVM with the reference native layer per test process, installed
// as the adapters' bridge; each test starts with an empty call log and a scenario of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "native/JavaBridge.h"

namespace vanta::test {

class JvmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    JavaBridge& bridge() { return *bridge_; }
    // The reference layer's records, through the bridge.
    std::string LastCall();
    std::string AllCalls();
    std::string SentMessages();
    void LoadScenario(const std::string& json);
    // Waits until the reference layer has sent every callback it scheduled, then drops them all,
    // so callbacks of an earlier call cannot reach a later check.
    void SettleCallbacks();
    // Delivers queued messages on this thread until the condition holds or the deadline passes.
    bool DeliverUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5));

private:
    std::string CallLogText(const char* method);
    static std::shared_ptr<JavaBridge> bridge_;
};

}  // namespace vanta::test
