/*
 * Steps a spring-driven mesh frame by frame and compares vertex positions and velocities with
 * values worked out by hand. A force call changes velocities alone; the next Step lets spring and
 * damping act on them, moves the displaced vertices and writes them to the object's own mesh copy.
 * Attachments read that mesh to place themselves, and the panel sets the stiffness of its shapes.
 * Tests that look at forces in isolation switch enableUpdate off, so the spring cannot interfere.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/render/MeshFilter.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/slime/SlimeAttachment.h"
#include "toolkit/slime/SlimeController.h"
#include "toolkit/slime/SlimeDeformer.h"

namespace {

using vanta::SceneObject;

class SlimeTest : public vanta::test::EngineHarness {
protected:
    SlimeTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
        RegisterToolkitComponents();
    }

    // A slime over the given vertices (one triangle fan, so normals exist), started.
    SlimeDeformer& Slime(std::vector<glm::vec3> vertices) {
        auto& object = SceneObject::Create("slime");
        auto mesh = std::make_shared<vanta::Mesh>("Jelly");
        mesh->SetVertices(vertices);
        std::vector<int> fan;
        // Fans out from vertex 0: four vertices give (0,1,2) and (0,2,3), and fewer than three
        // give no triangle.
        for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) fan.insert(fan.end(), {0, i, i + 1});
        mesh->setTriangles(fan);
        object.AddComponent<vanta::MeshFilter>().sharedMesh = mesh;
        auto& slime = object.AddComponent<SlimeDeformer>();
        Step();
        return slime;
    }
    static constexpr float kDt = 1.0f / 60.0f;
};

TEST_F(SlimeTest, TheSpringOvershootsOnceAndDecaysWithinItsEnvelope) {
    auto& slime = Slime({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(slime.upgraded);
    // It deforms the object's own copy of the mesh.
    EXPECT_EQ(slime.deformingMesh, slime.gameObject().GetComponent<vanta::MeshFilter>()->sharedMesh);
    EXPECT_EQ(slime.deformingMesh->name(), "Jelly Instance");
    // Vertex 0 pulled one unit along x, let go.
    slime.displacedVertices[0] = {1, 0, 0};
    Step();
    // By hand, k = 20, c = 5, dt = 1/60: v = -20 dt = -0.33333, damped to -0.30556; x = 1 + v dt.
    EXPECT_NEAR(slime.vertexVelocities[0].x, -0.3055556f, 1e-5f);
    EXPECT_NEAR(slime.displacedVertices[0].x, 0.9949074f, 1e-6f);
    Step();
    // Second step: v = -0.30556 - 20 * 0.99491 / 60 = -0.63719, damped by 1 - 5/60 to -0.58409.
    // Then x = 0.99491 - 0.58409 / 60 = 0.98517, so the position moves by the new velocity, not
    // the old one.
    EXPECT_NEAR(slime.vertexVelocities[0].x, -0.5840921f, 1e-5f);
    EXPECT_NEAR(slime.displacedVertices[0].x, 0.9851725f, 1e-6f);
    EXPECT_EQ(slime.deformingMesh->vertices()[0], slime.displacedVertices[0]);

    float lowest = 1;
    int lowestFrame = 0;
    // Starts at 3 because two steps have already run. With zeta = 5 / (2 * sqrt(20)) = 0.559 the
    // widening factor is 1.206, which the bound below rounds up to 1.25.
    for (int frame = 3; frame <= 180; ++frame) {
        Step();
        const float x = slime.displacedVertices[0].x;
        if (x < lowest) {
            lowest = x;
            lowestFrame = frame;
        }
        // The underdamped envelope, e^(-c t / 2) widened by 1 / sqrt(1 - zeta^2).
        EXPECT_LE(std::abs(x), 1.25f * std::exp(-2.5f * frame * kDt) + 1e-3f) << "frame " << frame;
        // At two seconds the envelope allows 1.25 * e^-5 + 0.001 = 0.0094, so this limit is the
        // tighter one.
        if (frame == 120) {
            EXPECT_LT(std::abs(x), 0.008f);
        }
    }
    // In continuous time the first trough comes at pi / sqrt(20 - 2.5^2) = 0.847 s, near frame 51,
    // at about -0.12. Steps of 1/60 s make it a little later and shallower, so both expected
    // values depend on the step length and on the order of integration.
    EXPECT_NEAR(lowest, -0.0969f, 2e-3f);
    EXPECT_NEAR(lowestFrame, 53, 2);
    // The other vertices never moved.
    EXPECT_EQ(slime.displacedVertices[1], glm::vec3(1, 0, 0));
}

TEST_F(SlimeTest, ForcesFallOffWithDistanceAndChangeVelocitiesOnly) {
    // Vertices on the x axis at 0, r/2 and r from the origin, r = 2.
    const std::vector<glm::vec3> along{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    auto& slime = Slime(along);
    slime.enableUpdate = false;
    const float dt = kDt;
    auto reset = [&] { slime.vertexVelocities.assign(along.size(), glm::vec3(0.0f)); };

    reset();
    slime.AddPressForce({0, 0, 0}, {0, 0, 0}, {0, 0, -1}, 2.0f, 12345.0f);
    // The 12345 passed as force has no effect: the push follows the pressForce field. Both segment
    // ends coincide, so distance is measured to a point. At half the radius the factor is cos(pi /
    // 4) = 0.71, and at the radius itself exactly zero is wanted.
    const float press = slime.pressForce * dt;
    EXPECT_NEAR(slime.vertexVelocities[0].z, -press, 1e-3f);
    EXPECT_NEAR(slime.vertexVelocities[1].z, -press * std::cos(0.25f * glm::pi<float>()), 1e-3f);
    EXPECT_EQ(slime.vertexVelocities[2].z, 0.0f);

    reset();
    slime.AddDragForce({0, 0, 0}, 2.0f, {0, 1, 0}, 100.0f, false);
    EXPECT_NEAR(slime.vertexVelocities[0].y, 100 * dt, 1e-4f);
    // Drag fades more slowly than the press near its centre: at half the radius it keeps cos(pi /
    // 8) = 0.92, so 1.667 becomes 1.540.
    EXPECT_NEAR(slime.vertexVelocities[1].y, 100 * dt * std::cos(0.125f * glm::pi<float>()), 1e-4f);
    EXPECT_EQ(slime.vertexVelocities[2].y, 0.0f);

    reset();
    slime.AddForce({0, 0, 0});
    // This push fits 1 / (1 + d^2), giving 1/2 at distance 1 and 1/5 at distance 2. It takes no
    // radius, so the vertex at distance 2 is still moved.
    const float push = slime.pressForce * 0.2f * dt;
    EXPECT_EQ(slime.vertexVelocities[0], glm::vec3(0.0f));  // no direction at the point itself
    EXPECT_NEAR(slime.vertexVelocities[1].x, push / 2, 1e-4f);
    EXPECT_NEAR(slime.vertexVelocities[2].x, push / 5, 1e-4f);
    slime.forceDerection = -1;
    slime.AddForce({0, 0, 0});
    EXPECT_NEAR(slime.vertexVelocities[1].x, 0.0f, 1e-5f);

    // Positions never move from a force, and the no-raycast drag does nothing.
    EXPECT_EQ(slime.displacedVertices, along);
    const auto before = slime.vertexVelocities;
    slime.AddDragForceNoRaycast({0, 0, 0}, 5, {1, 0, 0}, 100);
    EXPECT_EQ(slime.vertexVelocities, before);
}

TEST_F(SlimeTest, ForcesWorkInTheObjectsSpaceAndTheOriginVertexOption) {
    auto& slime = Slime({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    slime.enableUpdate = false;
    slime.transform().setPosition({10, 0, 0});
    slime.transform().setRotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1)));
    // World point (10, 0, 0) is the local origin; world +x is local -y.
    slime.AddDragForce({10, 0, 0}, 0.5f, {1, 0, 0}, 60.0f, false);
    // At distance zero the falloff is 1, so the drag adds 60 / 60 = 1. Vertex 1 is one unit away,
    // outside the radius of 0.5.
    EXPECT_NEAR(slime.vertexVelocities[0].y, -1.0f, 1e-5f);
    EXPECT_NEAR(slime.vertexVelocities[0].x, 0.0f, 1e-5f);
    EXPECT_EQ(slime.vertexVelocities[1], glm::vec3(0.0f));

    // Measured from the rest positions, the drag still finds a vertex that has moved away.
    slime.displacedVertices[0] = {5, 5, 5};
    slime.vertexVelocities.assign(3, glm::vec3(0.0f));
    slime.AddDragForce({10, 0, 0}, 0.5f, {1, 0, 0}, 60.0f, true);
    EXPECT_NEAR(slime.vertexVelocities[0].y, -1.0f, 1e-5f);
    slime.vertexVelocities.assign(3, glm::vec3(0.0f));
    // With false the displaced position counts, and (5, 5, 5) is 8.66 away from the point.
    slime.AddDragForce({10, 0, 0}, 0.5f, {1, 0, 0}, 60.0f, false);
    EXPECT_EQ(slime.vertexVelocities[0], glm::vec3(0.0f));
}

TEST_F(SlimeTest, EveryPointOnThePressedSegmentIsAtDistanceZero) {
    const glm::vec3 a(0.1f, 0.2f, 0.3f), b(0.7f, 0.9f, 1.3f);
    int pushed = 0;
    const int samples = 200;
    for (int i = 0; i <= samples; ++i) {
        const glm::vec3 p = a + (b - a) * (static_cast<float>(i) / samples);
        const float d = DistanceToLine(p, a, b);
        // For a point on the line, rounding can take a squared distance found by subtraction
        // slightly below zero, and its square root would be NaN.
        EXPECT_FALSE(std::isnan(d)) << i;
        EXPECT_LT(d, 1e-3f) << i;
        std::vector<glm::vec3> velocity(1, glm::vec3(0.0f));
        JobAddPressForce job;
        std::vector<glm::vec3> vertex{p};
        job.vertics = vertex;
        job.velocitys = velocity;
        job.point1 = a;
        job.point2 = b;
        job.normal = {0, 0, 1};
        // Normal, force, radius and time are all of size 1, so a full push is exactly 1. A result
        // above 0.99 then means the job took the distance as nearly zero.
        job.force = 1;
        job.radius = 1;
        job.time = 1;
        job.Execute();
        if (velocity[0].z > 0.99f) ++pushed;
    }
    EXPECT_EQ(pushed, samples + 1);
    // Beyond the ends, the nearer end counts.
    EXPECT_NEAR(DistanceToLine({0, 0, -3}, {0, 0, 0}, {0, 0, 1}), 3.0f, 1e-6f);
    // A segment of zero length has no direction to project on, so the distance is to the point
    // itself: sqrt(2^2 + 5^2).
    EXPECT_NEAR(DistanceToLine({2, 0, 5}, {0, 0, 0}, {0, 0, 0}), std::sqrt(29.0f), 1e-5f);
}

TEST_F(SlimeTest, AZeroScaleSkipsTheStepInsteadOfPoisoningTheMesh) {
    auto& slime = Slime({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    slime.displacedVertices[0] = {0.5f, 0, 0};
    // A zero scale cannot be inverted, and dividing by it would spread infinities or NaN through
    // the arrays. The vertex must therefore stay where it is for all three steps.
    slime.transform().setLocalScale({0, 0, 0});
    Step(3);
    EXPECT_EQ(slime.displacedVertices[0], glm::vec3(0.5f, 0, 0));
    slime.transform().setLocalScale({1, 1, 1});
    Step(60);
    for (auto& v : slime.deformingMesh->vertices()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_LT(std::abs(slime.displacedVertices[0].x), 0.5f);
}

TEST_F(SlimeTest, ForcesBeforeStartUpOrOnShortArraysDoNothing) {
    auto& object = SceneObject::Create("unstarted");
    auto& early = object.AddComponent<SlimeDeformer>();
    early.AddForce({0, 0, 0});
    early.AddPressForce({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1);
    early.AddDragForce({0, 0, 0}, 1, {0, 1, 0}, 1, true);
    EXPECT_TRUE(early.vertexVelocities.empty());

    auto& slime = Slime({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // One velocity for three vertices. Both calls below would reach vertex 0 if they went as far
    // as the array allows, so a zero result shows that mismatched sizes refuse the whole call.
    slime.vertexVelocities.resize(1);
    slime.AddForce({0.5f, 0, 0});
    slime.AddDragForce({0, 0, 0}, 1, {0, 1, 0}, 1, false);
    EXPECT_EQ(slime.vertexVelocities, std::vector<glm::vec3>(1, glm::vec3(0.0f)));
    Step();
}

TEST_F(SlimeTest, AttachmentsBindToTheNearestVertexWithDepthWeightedHalf) {
    auto& object = SceneObject::Create("slime");
    auto mesh = std::make_shared<vanta::Mesh>("Jelly");
    // Vertex 1 is nearer in plain distance; with depth counting half, vertex 2 is.
    mesh->SetVertices(std::vector<glm::vec3>{{-3, -3, 0}, {0.5f, 0, 0}, {0, 0, 1.2f}, {2, 2, 0}, {2, 2, 0}});
    mesh->setTriangles(std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4});
    object.AddComponent<vanta::MeshFilter>().sharedMesh = mesh;
    auto& slime = object.AddComponent<SlimeDeformer>();

    auto& eyes = SceneObject::Create("eyes");
    eyes.transform().SetParent(&object.transform(), false);
    eyes.transform().setLocalPosition({0, 0, 0.2f});
    auto& attachment = eyes.AddComponent<SlimeAttachment>();
    auto& tie = SceneObject::Create("tie");
    tie.transform().SetParent(&object.transform(), false);
    tie.transform().setLocalPosition({2, 2, 0});
    auto& tied = tie.AddComponent<SlimeAttachment>();
    Step();

    ASSERT_TRUE(slime.upgraded);
    // From (0, 0, 0.2), vertex 1 is 0.54 away and vertex 2 is 1.0. With the z difference halved
    // these become 0.51 and 0.50, so vertex 2 wins narrowly.
    EXPECT_EQ(attachment.vertexIdx, 2);
    EXPECT_EQ(attachment.originalPos, glm::vec3(0, 0, 1.2f));
    EXPECT_EQ(attachment.slimeMesh, slime.deformingMesh);
    EXPECT_EQ(tied.vertexIdx, 3);  // two vertices at the same place: the lower index
    // It rides on its vertex, sinking by half of the depth change, facing against the normal.
    EXPECT_EQ(eyes.transform().localPosition(), glm::vec3(0, 0, 1.2f));
    slime.displacedVertices[2] = {0, 0.5f, 1.0f};
    // Keeps the spring from pulling vertex 2 back. The mesh is then updated by hand, positions
    // before normals, because the normals are computed from the positions.
    slime.enableUpdate = false;
    slime.deformingMesh->SetVertices(slime.displacedVertices);
    slime.deformingMesh->RecalculateNormals();
    Step();
    const glm::vec3 placed = eyes.transform().localPosition();
    EXPECT_NEAR(placed.y, 0.5f, 1e-6f);
    // The vertex sank from 1.2 to 1.0, and half of that change is added on top: 1.0 - 0.1 = 0.9.
    // Sideways movement is followed without any extra.
    EXPECT_NEAR(placed.z, 1.0f + (1.0f - 1.2f) * 0.5f, 1e-6f);
    const glm::vec3 normal = slime.deformingMesh->normals()[2];
    const glm::vec3 forward = eyes.transform().localRotation() * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::distance(forward, -normal), 0.0f, 1e-5f);
}

TEST_F(SlimeTest, ThePanelSwitchesShapesAndSetsEveryStiffness) {
    std::vector<SlimeDeformer*> shapes;
    std::vector<vanta::Image*> icons;
    auto texture = std::make_shared<vanta::Texture2D>(4, 4);
    // Makes a new sprite on each call, so the pointer comparisons below can tell the icons apart
    // although they share one texture.
    auto sprite = [&] { return vanta::Sprite::Create(texture, vanta::Rect{0, 0, 4, 4}); };
    auto& panel = SceneObject::Create("panel");
    auto& controller = panel.AddComponent<SlimeController>();
    auto& slider = SceneObject::Create("slider").AddComponent<vanta::Slider>();
    controller.slider = &slider;
    for (int i = 0; i < 3; ++i) {
        auto& shape = SceneObject::Create("shape" + std::to_string(i)).AddComponent<SlimeDeformer>();
        // The stiffnesses 10, 11 and 12 differ, so the slider's starting value shows which shape
        // it was read from.
        shape.springForce = 10.0f + i;
        controller.deformers.emplace_back(&shape);
        shapes.push_back(&shape);
        auto& icon = SceneObject::Create("icon" + std::to_string(i)).AddComponent<vanta::Image>();
        controller.icons.emplace_back(&icon);
        icons.push_back(&icon);
        controller.normalIcons.push_back(sprite());
        controller.sellectedIcons.push_back(sprite());
    }
    Step();
    EXPECT_EQ(slider.minValue, 0.0f);
    EXPECT_EQ(slider.maxValue, 25.0f);
    EXPECT_EQ(slider.value(), 10.0f);
    EXPECT_TRUE(shapes[0]->gameObject().activeSelf());
    EXPECT_FALSE(shapes[1]->gameObject().activeSelf());
    EXPECT_EQ(icons[0]->sprite, controller.sellectedIcons[0]);
    EXPECT_EQ(icons[1]->sprite, controller.normalIcons[1]);

    // Button numbers count from 1, so 3 selects index 2.
    controller.OnShapeBtnClicked(3);
    EXPECT_FALSE(shapes[0]->gameObject().activeSelf());
    EXPECT_TRUE(shapes[2]->gameObject().activeSelf());
    EXPECT_EQ(icons[2]->sprite, controller.sellectedIcons[2]);
    EXPECT_EQ(icons[0]->sprite, controller.normalIcons[0]);

    slider.setValue(7.0f);
    for (auto* shape : shapes) EXPECT_EQ(shape->springForce, 7.0f);  // hidden ones too
}

TEST_F(SlimeTest, AnAttachmentPlaceIsReplacedByOneOfItsTemplates) {
    auto& slime = SceneObject::Create("slime");
    auto& spot = SceneObject::Create("spot");
    spot.transform().SetParent(&slime.transform(), false);
    spot.transform().setLocalPosition({0.5f, 0.25f, 0});
    // Added inactive so the templates are set before it is created for real.
    spot.SetActive(false);
    auto& place = spot.AddComponent<AttachmentPos>();
    for (const char* name : {"Bow", "Hat"}) {
        place.attachments.push_back(std::make_shared<vanta::TemplateAsset>(name, nlohmann::json{{"name", name}}));
    }
    spot.SetActive(true);
    Step();
    // A single child is left, so the decoration has taken the spot's place and was not added
    // beside it.
    ASSERT_EQ(slime.transform().childCount(), 1);
    auto& decoration = slime.transform().GetChild(0)->gameObject();
    EXPECT_TRUE(decoration.name() == "Bow" || decoration.name() == "Hat") << decoration.name();
    EXPECT_EQ(decoration.transform().localPosition(), glm::vec3(0.5f, 0.25f, 0));
}

}  // namespace
