// The tube mesh generator, TubeDraw and the physical rope of TubeDrawDrop on real bodies.
#include <gtest/gtest.h>

#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Mesh.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/tube/TubeDraw.h"
#include "toolkit/tube/TubeMeshGenerator.h"

namespace toolkit_test {
namespace {

// Shared set-up for the tube tests: Generator puts a mesh generator with a single-entry radius
// list on an object, so one thickness holds along the whole path and the checks can use plain
// numbers.
class TubeTest : public ToolkitTest {
protected:
    TubeMeshGenerator& Generator(SceneObject& object, float radius) {
        auto& generator = object.AddComponent<TubeMeshGenerator>();
        generator.radiuses = {radius};
        return generator;
    }
};

TEST_F(TubeTest, RingsStandPerpendicularToThePathWithoutTwisting) {
    auto& object = SceneObject::Create("tube");
    auto& generator = Generator(object, 0.25f);
    std::vector<glm::vec3> helix;
    for (int i = 0; i < 40; ++i) {
        const float a = 0.3f * i;
        // One step turns the heading by at most 0.3 radians, and cos 0.3 is about 0.955. A frame
        // carried along the path therefore stays above the 0.95 bound used below, while one that
        // spins about the path would drop under it.
        helix.emplace_back(2.0f * std::cos(a), 0.1f * i, 2.0f * std::sin(a));
    }
    generator.SetPoints(helix);
    generator.Rebuild();
    auto vertices = generator.mesh()->vertices();
    const int ring = TubeMeshGenerator::kSides + 1;
    // 40 rings of kSides + 1 vertices, and for the two ends a further ring plus one vertex apiece.
    ASSERT_EQ(vertices.size(), static_cast<std::size_t>(40 * ring + 2 * (ring + 1)));
    // 39 gaps between 40 rings with two triangles per side, then kSides triangles for each end,
    // three indices per triangle.
    EXPECT_EQ(generator.mesh()->triangles().size(), static_cast<std::size_t>((39 * TubeMeshGenerator::kSides * 2 +
                                                                              2 * TubeMeshGenerator::kSides) * 3));
    glm::vec3 previous(0.0f);
    // The two end rings are left out because the tangent below needs a neighbour on both sides.
    for (int i = 1; i + 1 < 40; ++i) {
        const glm::vec3 tangent = glm::normalize(helix[i + 1] - helix[i - 1]);
        for (int s = 0; s < TubeMeshGenerator::kSides; ++s) {
            const glm::vec3 out = vertices[i * ring + s] - helix[i];
            ASSERT_NEAR(glm::length(out), 0.25f, 1e-4f);
            ASSERT_NEAR(glm::dot(out, tangent), 0.0f, 1e-4f);
        }
        // Transported, not spun: the first side moves only as much as the path bends.
        const glm::vec3 first = glm::normalize(vertices[i * ring] - helix[i]);
        // At i = 1 there is no earlier ring; previous is still the zero vector and the dot product
        // would be 0.
        if (i > 1) {
            EXPECT_GT(glm::dot(first, previous), 0.95f) << i;
        }
        previous = first;
    }
    // Too few distinct points: an empty mesh.
    generator.SetPoints({helix[0], helix[0]});
    generator.Rebuild();
    // The mesh pointer is followed here without a check, so degenerate input has to leave an
    // existing mesh with no vertices, not a null one.
    EXPECT_EQ(generator.mesh()->vertexCount(), 0);
}


TEST_F(TubeTest, TubeDrawAcceptsPointsBeyondOneRadiusAndBuildsFromTheSecond) {
    auto& object = SceneObject::Create("drawn");
    Generator(object, 0.5f);
    auto& startCap = SceneObject::Create("p1");
    auto& endCap = SceneObject::Create("p2");
    // Inactive while TubeDraw is added, so that p1 and p2 are already set when activation makes it
    // hide the start cap.
    object.SetActive(false);
    auto& draw = object.AddComponent<TubeDraw>();
    draw.p1 = &startCap;
    draw.p2 = &endCap;
    object.SetActive(true);
    EXPECT_FALSE(startCap.activeSelf());
    EXPECT_EQ(startCap.transform().localScale(), glm::vec3(1.0f));

    draw.AddPoint({1, 0, 0});
    EXPECT_TRUE(startCap.activeSelf());
    EXPECT_EQ(endCap.transform().position(), glm::vec3(1, 0, 0));
    EXPECT_EQ(draw.tr->mesh(), nullptr);  // no tube from one point
    // 1.5 and 0.5 are exact in binary, so this tests the tie itself and not a rounding of it.
    draw.AddPoint({1.5f, 0, 0});          // exactly one radius away: ignored
    EXPECT_EQ(draw.positions.size(), 1u);
    // 0.6 from the last accepted point but 0.1 from the ignored one: distance is measured from
    // accepted points, otherwise this one would be refused too.
    draw.AddPoint({1.6f, 0, 0});
    ASSERT_EQ(draw.positions.size(), 2u);
    ASSERT_NE(draw.tr->mesh(), nullptr);
    EXPECT_GT(draw.tr->mesh()->vertexCount(), 0);
    EXPECT_EQ(endCap.transform().position(), glm::vec3(1.6f, 0, 0));
    EXPECT_EQ(startCap.transform().position(), glm::vec3(1, 0, 0));
}

// Builds a rope with radius 0.05: a kinematic head that is placed by the points, and an inactive
// link template with a body and a spring that is copied per accepted point.
class RopeTest : public TubeTest {
protected:
    RopeTest() {
        head_ = &SceneObject::Create("head");
        auto& body = head_->AddComponent<Rigidbody>();
        body.setIsKinematic(true);
        link_ = &SceneObject::Create("link");
        // Deactivated before its components are added, so the template itself stays out of the
        // simulation.
        link_->SetActive(false);
        link_->AddComponent<Rigidbody>();
        auto& joint = link_->AddComponent<SpringJoint>();
        joint.spring = 300.0f;
        joint.damper = 2.0f;
        auto& object = SceneObject::Create("rope");
        Generator(object, 0.05f);
        object.SetActive(false);
        rope_ = &object.AddComponent<TubeDrawDrop>();
        rope_->_baseRigit = head_;
        rope_->_newRigit = link_;
        object.SetActive(true);
    }
    int LiveLinks() const {
        int n = 0;
        // List entries are handles that can outlive their object, so just those that still resolve
        // are counted.
        for (auto& link : rope_->_newRigitList) n += link.get() != nullptr;
        return n;
    }
    SceneObject* head_;
    SceneObject* link_;
    TubeDrawDrop* rope_;
};

TEST_F(RopeTest, EachAcceptedPointBeyondTwoRadiiSpawnsOneChainedLink) {
    rope_->AddPoint({0, 5, 0});
    EXPECT_EQ(LiveLinks(), 1);  // the first point too
    // 0.05f doubled is the same float as 0.1f, so the constants add no rounding to the tie.
    rope_->AddPoint({0.1f, 5, 0});  // exactly two radii: ignored
    EXPECT_EQ(LiveLinks(), 1);
    rope_->AddPoint({0.2f, 5, 0});
    ASSERT_EQ(LiveLinks(), 2);
    EXPECT_EQ(head_->transform().position(), glm::vec3(0.2f, 5, 0));
    // The chain runs from the oldest link through the newer one to the head.
    auto* oldest = rope_->_newRigitList[0].get();
    auto* newest = rope_->_newRigitList[1].get();
    // The older link ends on the newer one, not on the head, so list order is also chain order.
    EXPECT_EQ(oldest->connectedBody(), newest->GetComponent<Rigidbody>());
    EXPECT_EQ(newest->connectedBody(), head_->GetComponent<Rigidbody>());
    EXPECT_EQ(newest->transform().position(), glm::vec3(0.2f, 5, 0));
}

TEST_F(RopeTest, TheNewestFortyLinksDriveTheTubeAndTheRopeFallsAfterFinish) {
    // A spacing of 0.11 is just over the 0.1 threshold, so none of the 50 points is refused.
    for (int i = 0; i < 50; ++i) rope_->AddPoint({0.11f * i, 5, 0});
    ASSERT_EQ(LiveLinks(), 50);
    ASSERT_EQ(rope_->positions.size(), 50u);
    // A copy, because the simulation overwrites part of positions afterwards.
    const std::vector<glm::vec3> drawn = rope_->positions;
    rope_->AddFinish();
    StepSeconds(1.0);
    // 50 links less the newest 40 leaves indices 0 to 9, whose points stay where they were drawn.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rope_->positions[i], drawn[i]) << i;
    for (int i = 10; i < 50; ++i) {
        EXPECT_EQ(rope_->positions[i], rope_->_newRigitList[i]->transform().position()) << i;
    }
    // The head was kinematic while drawing; it can sink from y 5 only if AddFinish released it.
    EXPECT_LT(head_->transform().position().y, 4.0f);
    EXPECT_LT(rope_->positions.back().y, 4.5f);
}

TEST_F(RopeTest, DisablingEndsTheRopeWithoutOrphanLinks) {
    rope_->AddPoint({0, 5, 0});
    rope_->AddPoint({0.2f, 5, 0});
    rope_->setEnabled(false);
    // Gives pending destruction a frame to take effect before the list is inspected.
    Step();
    EXPECT_TRUE(rope_->_newRigitList.empty());
    rope_->setEnabled(true);
    // 0.2 from the last point is well past the threshold, so the refusal comes from the rope being
    // over, which enabling again does not undo.
    rope_->AddPoint({0.4f, 5, 0});
    Step();
    EXPECT_EQ(rope_->positions.size(), 2u);
    EXPECT_TRUE(rope_->_newRigitList.empty());
    EXPECT_TRUE(rope_->isOver());
    EXPECT_EQ(SceneObject::Find("link(Clone)"), nullptr);
}

TEST_F(RopeTest, ALinkTemplateWithoutAJointIsRefusedWithALoggedLine) {
    auto& bare = SceneObject::Create("bare");
    bare.AddComponent<Rigidbody>();
    bare.SetActive(false);
    rope_->_newRigit = &bare;
    rope_->AddPoint({0, 5, 0});
    EXPECT_TRUE(rope_->_newRigitList.empty());
    EXPECT_TRUE(log.Contains(LogType::Warning, "needs a Rigidbody and a SpringJoint"));
    // The good template is put back so that the head is the one thing wrong in the second half.
    rope_->_newRigit = link_;
    head_->GetComponent<Rigidbody>()->setEnabled(false);
    // Removed at once, since AddPoint runs in the same frame and must already find no body.
    DestroyImmediate(head_->GetComponent<Rigidbody>());
    // 0.5 from the earlier point, so spacing cannot be the reason why no link appears.
    rope_->AddPoint({0.5f, 5, 0});
    EXPECT_TRUE(rope_->_newRigitList.empty());
    EXPECT_TRUE(log.Contains(LogType::Warning, "the rope's head needs a Rigidbody"));
}

}  // namespace
}  // namespace toolkit_test
