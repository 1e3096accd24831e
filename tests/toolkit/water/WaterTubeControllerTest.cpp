// WaterTubeController: a tap through the main camera spawns a tube turned toward the hit.
#include <gtest/gtest.h>

#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/water/WaterTubeController.h"

namespace toolkit_test {
namespace {

class WaterTubeControllerTest : public ToolkitTest {};

TEST_F(WaterTubeControllerTest, ATapOnSomethingSpawnsATubeTurnedHorizontallyTowardIt) {
    auto& creation = SceneObject::Create("creation");
    creation.transform().setPosition({0, -3, -5});
    auto& prefab = SceneObject::Create("WaterTube");
    prefab.SetActive(false);
    auto& controller = SceneObject::Create("water").AddComponent<WaterTubeController>();
    controller._update = true;
    controller._CreationPoint = &creation.transform();
    controller._WaterTubePrefab = &prefab;
    Cube("target", {4, 2, 5});

    In().Click({5, 5});  // nothing there
    Step();
    EXPECT_EQ(SceneObject::Find("WaterTube(Clone)"), nullptr);

    In().Click(ScreenOf({4, 2, 5}));
    Step();
    // The copy of an inactive template stays inactive, so it is looked for among all objects.
    int spawned = 0;
    for (auto& object : engine().objects()) {
        if (object->name() != "WaterTube(Clone)") continue;
        ++spawned;
        EXPECT_EQ(object->transform().position(), glm::vec3(0, -3, -5));
        const glm::vec3 forward = object->transform().forward();
        EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
        // Toward the hit on the target's near face (z 4.5, where the camera ray is at x 4 * 14.5 / 15), level.
        EXPECT_NEAR(glm::dot(forward, glm::normalize(glm::vec3(4.0f * 14.5f / 15.0f, 0, 9.5f))), 1.0f, 1e-4f);
    }
    EXPECT_EQ(spawned, 1);
}

}  // namespace
}  // namespace toolkit_test
