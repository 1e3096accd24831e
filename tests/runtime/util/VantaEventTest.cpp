// The argument-free content event: listeners from scene data, listeners from code, copies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "runtime/VantaEvent.h"
#include "tests/support/EngineHarness.h"

namespace {

// Acts as both sender and receiver: its event can name Refresh on another Panel, and Refresh
// writes the object's name so that the journal shows which object was reached.
class Panel : public vanta::Behaviour {
public:
    VantaEvent onShown;
    // Not owned and null by default; Refresh then writes nothing, so a test has to set it on each
    // object it wants to hear from, copies included.
    std::vector<std::string>* journal = nullptr;
    void Refresh() {
        if (journal) journal->push_back(gameObject().name() + ".Refresh");
    }
};

class VantaEventTest : public vanta::test::EngineHarness {
protected:
    VantaEventTest() {
        vanta::ComponentRegistry::Register<Panel>("Test.Panel").Field("onShown", &Panel::onShown).Method("Refresh", &Panel::Refresh);
    }
};

TEST_F(VantaEventTest, SceneListenersRunFirstAndSurviveClearAndCopies) {
    auto built = vanta::BuildTemplate(nlohmann::json::parse(R"({
      "name": "Root", "components": [{"type": "Test.Panel", "fields": {"onShown": [
          {"target": "Side", "component": "Test.Panel", "method": "Refresh"},
          {"target": "Side", "component": "Test.Panel", "method": "Missing"},
          {"target": "Nowhere", "component": "Test.Panel", "method": "Refresh"}]}}],
      "children": [{"name": "Side", "components": [{"type": "Test.Panel"}]}]})"));
    ASSERT_TRUE(built) << built.error;
    auto* root = built.roots.front();
    auto& event = root->GetComponent<Panel>()->onShown;
    std::vector<std::string> journal;
    root->transform().Find("Side")->gameObject().GetComponent<Panel>()->journal = &journal;
    // Three are listed; "Nowhere" is dropped at build time, while "Missing" still counts and is
    // only reported in the log on Invoke.
    EXPECT_EQ(event.GetPersistentEventCount(), 2) << "the target that is not there is left out";
    event.AddListener(vanta::Delegate<>({&journal, {1, 0}}, [&] { journal.push_back("code"); }));
    EXPECT_TRUE(event.HasListeners());

    event.Invoke();
    EXPECT_EQ(journal, (std::vector<std::string>{"Side.Refresh", "code"}));
    EXPECT_TRUE(log.Contains("has no method Missing"));

    auto& copy = vanta::Instantiate(*root);
    // Renaming tells the copy's journal entries from those of the original.
    copy.transform().Find("Side")->gameObject().setName("Copy");
    copy.transform().Find("Copy")->gameObject().GetComponent<Panel>()->journal = &journal;
    journal.clear();
    // Clear runs after the copy was taken, when the original still had its code listener. Neither
    // Invoke below writes "code", so the original lost it and the copy does not run it.
    event.Clear();
    event.Invoke();
    copy.GetComponent<Panel>()->onShown.Invoke();
    EXPECT_EQ(journal, (std::vector<std::string>{"Side.Refresh", "Copy.Refresh"}));
}

}  // namespace
