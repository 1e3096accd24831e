/*
 * Runs InspectorModel against live scene objects: the flattened hierarchy, component settings read
 * and written as JSON, and the bounded log and frame-time histories. Each test sets up its own
 * data on the fixture, reads rows back and compares them as plain values. Hierarchy, log and
 * timing go through the fixture's model instance, while component reads and edits are static calls
 * that take just the object or component.
 */
#include <gtest/gtest.h>

#include "app/inspector/InspectorModel.h"
#include "engine/render/Camera.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterUi.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

using host::InspectorModel;

class InspectorModelTest : public EngineHarness {
protected:
    // The component types must be registered before a test asks for their names and settings. The
    // model member is already constructed when this body runs.
    InspectorModelTest() {
        RegisterRenderComponents();
        RegisterUiComponents();
    }
    InspectorModel model;
};

TEST_F(InspectorModelTest, HierarchyListsEveryObjectDepthFirstWithTheSurvivingScene) {
    auto& canvas = SceneObject::Create("Canvas");
    auto& panel = SceneObject::Create("Panel");
    panel.transform().SetParent(&canvas.transform(), false);
    auto& label = SceneObject::Create("Label");
    label.transform().SetParent(&panel.transform(), false);
    auto& hidden = SceneObject::Create("Hidden");
    hidden.transform().SetParent(&canvas.transform(), false);
    hidden.SetActive(false);
    auto& kept = SceneObject::Create("[Kept]");
    DontDestroyOnLoad(&kept);

    std::vector<std::string> rows;
    // Depth becomes leading dashes and inactivity a suffix, so one comparison checks order,
    // nesting and state: Label at depth 2 reads "--Label".
    for (auto& row : model.Hierarchy(engine())) {
        rows.push_back(std::string(static_cast<std::size_t>(row.depth), '-') + row.name + (row.activeInHierarchy ? "" : " (off)"));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Canvas", "-Panel", "--Label", "-Hidden (off)", "[Kept]"}));
}

TEST_F(InspectorModelTest, ComponentsShowTheirRegisteredSettingsAndEditThemThroughTheRegistry) {
    auto& object = SceneObject::Create("Camera");
    auto& camera = object.AddComponent<Camera>();
    auto components = InspectorModel::Components(object);
    ASSERT_EQ(components.size(), 2u);  // the transform and the camera
    const host::ComponentRows& rows = components[1];
    EXPECT_EQ(rows.typeName, "VantaEngine.Camera");
    // Returns a copy of the row. An unknown name gives a default FieldRow, so a missing setting
    // fails its comparison instead of crashing.
    auto field = [&](const std::string& name) {
        for (auto& f : rows.fields) {
            if (f.name == name) return f;
        }
        return host::FieldRow{};
    };
    EXPECT_EQ(field("fieldOfView").kind, "float");
    EXPECT_TRUE(field("fieldOfView").editable);
    EXPECT_EQ(field("depth").value, 0.0);

    std::string error;
    ASSERT_TRUE(InspectorModel::SetField(camera, "depth", 3, error)) << error;
    EXPECT_EQ(camera.depth, 3.0f);
    ASSERT_TRUE(InspectorModel::SetField(camera, "backgroundColor", {1, 0, 0, 1}, error)) << error;
    EXPECT_EQ(camera.backgroundColor, glm::vec4(1, 0, 0, 1));

    struct Bad {
        const char* field;
        nlohmann::json value;
        const char* reason;
    };
    // One row per kind of refusal: text for a number, two elements for a four-part colour, a
    // number for a bool, and an unknown name.
    const Bad bad[] = {{"depth", "far", "does not fit"},
                       {"backgroundColor", {1, 0}, "does not fit"},
                       {"orthographic", 1, "does not fit"},
                       {"nosuch", 1, "no setting"}};
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(InspectorModel::SetField(camera, b.field, b.value, error)) << b.field;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
    EXPECT_EQ(camera.depth, 3.0f) << "a refused edit changes nothing";
    EXPECT_EQ(camera.backgroundColor, glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(camera.orthographic);
}

TEST_F(InspectorModelTest, LogKeepsTheNewestLinesAndFiltersByType) {
    Log::Info("first");
    Log::Warning("careful");
    Log::Error("broken");
    model.setShowType(LogType::Log, false);
    std::vector<std::string> shown;
    for (auto* line : model.LogLines()) shown.push_back(line->text);
    EXPECT_EQ(shown, (std::vector<std::string>{"careful", "broken"}));
    model.setShowType(LogType::Log, true);
    // Exactly kLogCapacity new lines push out the three older ones, so even the oldest line left
    // is spam.
    for (std::size_t i = 0; i < InspectorModel::kLogCapacity; ++i) Log::Info("spam");
    auto lines = model.LogLines();
    EXPECT_EQ(lines.size(), InspectorModel::kLogCapacity);
    EXPECT_EQ(lines.front()->text, "spam");

    // The first 60 samples are 100 and the next 240 are 16. A single 100 left in the history would
    // lift the average, so this holds while kFrameTimes is at most 240.
    for (int i = 0; i < 300; ++i) model.AddFrameTime(i < 60 ? 100.0f : 16.0f);
    EXPECT_EQ(model.frameTimes().size(), InspectorModel::kFrameTimes);
    EXPECT_FLOAT_EQ(model.averageFrameTime(), 16.0f) << "only the newest frames count";
}

}  // namespace
}  // namespace vanta::test
