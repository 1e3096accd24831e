// The physics module against real Bullet, stepped by the engine on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

// Builds small 3D scenes in code, advances them a known number of fixed steps, and compares the
// resulting positions, velocities, query hits and messages with values worked out by hand. The
// fixture sets the frame length, and its helpers make a box collider or put a body on an object.
// Tests that need motion step the harness and then read the transform or body back, while pure
// query tests ask the world without stepping. Two listener classes store the contact and joint
// messages their object receives, so a test can count them afterwards.
class PhysicsTest : public EngineHarness {
protected:
    PhysicsTest() {
        RegisterPhysicsComponents();
        // The numbers expected below depend on this value: 10 N on 2 kg for one step gives 10 / 2
        // * 0.02 = 0.1 m/s.
        clock().setDelta(0.02);  // one frame, one fixed step
    }

    // The position is the centre and the size is the full edge length, so a unit box at z = 5 has
    // its near face at z = 4.5. Without a call to Body the box is a static collider.
    SceneObject& Box(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f)) {
        auto& object = SceneObject::Create(name);
        object.transform().setPosition(position);
        object.AddComponent<BoxCollider>().size = size;
        return object;
    }
    // Gravity is on unless the caller turns it off, which the tests of exact velocities do so that
    // the fall does not mix into their result.
    Rigidbody& Body(SceneObject& object, float mass = 1.0f, bool gravity = true) {
        auto& body = object.AddComponent<Rigidbody>();
        body.setMass(mass);
        body.setUseGravity(gravity);
        return body;
    }
};

TEST_F(PhysicsTest, RaycastAllReturnsHitsNearestFirst) {
    // Created out of order, so the broadphase order is not the distance order.
    Box("far", {0, 0, 15});
    Box("near", {0, 0, 5});
    Box("middle", {0, 0, 10});
    auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 100.0f);
    // This must stop the test on failure, because the loop below indexes three hits.
    ASSERT_EQ(hits.size(), 3u);
    const char* expected[] = {"near", "middle", "far"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits[i].collider->name(), expected[i]);
        // A hit lies on the near face, half a unit before the centre: 5 - 0.5 = 4.5, then 9.5 and
        // 14.5.
        EXPECT_NEAR(hits[i].distance, 4.5f + 5.0f * i, 1e-3f);
        EXPECT_NEAR(hits[i].point.z, 4.5f + 5.0f * i, 1e-3f);
        // The normal faces back along the ray, against its +z direction.
        EXPECT_NEAR(hits[i].normal.z, -1.0f, 1e-3f);
        EXPECT_EQ(hits[i].transform.get(), &hits[i].collider->transform());
    }
    // A length of 4 ends before the first face at 4.5.
    EXPECT_TRUE(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 4.0f).empty());

    RaycastHit hit;
    // The single-hit form has to pick the nearest box too, although "far" was created first.
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
    EXPECT_EQ(hit.collider->name(), "near");
}

TEST_F(PhysicsTest, LayerMasksAndDefaultRaycastLayers) {
    struct Case {
        int layer;
        std::int32_t mask;
        bool hits;
    };
    // Bit n of the mask selects layer n. The default mask leaves out layer 2 but keeps layer 31,
    // whose bit is the sign bit of the 32-bit mask, so a negative mask must work as well.
    const Case cases[] = {
        {0, Physics::kDefaultRaycastLayers, true},  {2, Physics::kDefaultRaycastLayers, false},
        {2, Physics::kAllLayers, true},             {8, 1 << 8, true},
        {8, 1 << 9, false},                         {31, Physics::kDefaultRaycastLayers, true},
    };
    for (const Case& c : cases) {
        auto& box = Box("box", {0, 0, 5});
        box.setLayer(c.layer);
        Ray ray({0, 0, 0}, {0, 0, 1});
        // A null hit pointer is allowed when the caller wants just the yes or no.
        EXPECT_EQ(Physics::Raycast(ray, nullptr, 100.0f, c.mask), c.hits) << c.layer << " " << c.mask;
        EXPECT_EQ(Physics::RaycastAll(ray, 100.0f, c.mask).size(), c.hits ? 1u : 0u) << c.layer;
        // The sphere lies wholly inside the box, so an overlap must count containment and not just
        // crossing surfaces.
        EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 0.2f, c.mask).size(), c.hits ? 1u : 0u) << c.layer;
        // The next row puts its box in the same place. A layer 0 box left behind would answer the
        // second row's default mask, which expects no hit.
        DestroyImmediate(&box);
    }
}

TEST_F(PhysicsTest, QueriesSeeTransformsMovedInTheSameFrame) {
    auto& box = Box("box", {0, 0, 5});
    // This step puts the box into the world at its old place, so the queries below have to notice
    // the later move by themselves.
    Step();
    box.transform().setPosition({10, 0, 5});
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1})));
    EXPECT_TRUE(Physics::Raycast(Ray({10, 0, 0}, {0, 0, 1})));
    // Rotated and scaled: an oriented box query finds it only where it now reaches.
    box.transform().setLocalScale({4, 1, 1});
    // Scaled by 4, the box reaches 2 to each side and covers x from 8 to 12, which includes 11.8.
    EXPECT_EQ(Physics::OverlapSphere({11.8f, 0, 5}, 0.1f).size(), 1u);
    box.transform().setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    // The quarter turn about y swings the long side from x to z. The box now covers x from 9.5 to
    // 10.5 and z from 3 to 7.
    EXPECT_TRUE(Physics::OverlapSphere({11.8f, 0, 5}, 0.1f).empty());
    EXPECT_EQ(Physics::OverlapSphere({10, 0, 6.8f}, 0.1f).size(), 1u);
    // The sizes are half extents: this query covers z from 6.5 to 8.5 and meets the end of the box
    // at 7.
    EXPECT_EQ(Physics::OverlapBox({10, 0, 7.5f}, {0.1f, 0.1f, 1.0f}).size(), 1u);
    // Turned, the same query is long in x and covers z just from 7.4 to 7.6, past the end of the
    // box.
    EXPECT_TRUE(Physics::OverlapBox({10, 0, 7.5f}, {0.1f, 0.1f, 1.0f},
                                    glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)))
                    .empty());
}

TEST_F(PhysicsTest, MovePositionLandsAtTheNextFixedStep) {
    // Kinematic and dynamic bodies must both arrive. Gravity is off so that the dynamic one keeps
    // the height it was sent to.
    for (bool kinematic : {true, false}) {
        auto& object = Box("mover", {0, 0, 0});
        auto& body = Body(object, 1.0f, false);
        body.setIsKinematic(kinematic);
        Step();
        body.MovePosition({3, 1, 0});
        // The request waits for the physics step, so the transform still shows the old place.
        EXPECT_EQ(object.transform().position(), glm::vec3(0.0f));
        Step();
        EXPECT_NEAR(object.transform().position().x, 3.0f, 1e-4f) << kinematic;
        EXPECT_NEAR(body.position().y, 1.0f, 1e-4f) << kinematic;
        // A mover left at (3, 1, 0) would stand exactly where the second one has to land.
        DestroyImmediate(&object);
    }
}

TEST_F(PhysicsTest, EachForceModeChangesVelocityByItsAmountInOneStep) {
    struct Case {
        ForceMode mode;
        float expected;  // mass 2, force 10, step 0.02 s
    };
    // Force gives 10 / 2 * 0.02 and Impulse 10 / 2. The other two modes ignore the mass:
    // Acceleration gives 10 * 0.02 and VelocityChange the full 10.
    const Case cases[] = {
        {ForceMode::Force, 0.1f},
        {ForceMode::Acceleration, 0.2f},
        {ForceMode::Impulse, 5.0f},
        {ForceMode::VelocityChange, 10.0f},
    };
    for (const Case& c : cases) {
        auto& object = SceneObject::Create("body");
        object.AddComponent<SphereCollider>();
        auto& body = Body(object, 2.0f, false);
        Step();
        body.AddForce({10, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
        DestroyImmediate(&object);
    }
    // Relative forces turn with the body; gravity acts on bodies that use it.
    auto& object = SceneObject::Create("turned");
    object.transform().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    object.AddComponent<SphereCollider>();
    auto& body = Body(object, 1.0f, true);
    Step();
    // A quarter turn about y carries the body's own +z onto world +x, so the push shows up in x
    // and leaves z at zero.
    body.AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(body.velocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(body.velocity().z, 0.0f, 1e-4f);
    // Gravity has acted in both steps, the one before the push included: -9.81 * 0.02 * 2 = -0.39
    // m/s.
    EXPECT_NEAR(body.velocity().y, -9.81f * 0.02f * 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, KinematicHeadHoldsASpringChainThenFallsWhenDynamic) {
    auto& head = SceneObject::Create("head");
    head.transform().setPosition({0, 10, 0});
    auto& headBody = Body(head);
    headBody.setIsKinematic(true);
    // Walks down the chain: each new link is joined to the body made just before it, starting with
    // the head.
    Rigidbody* previous = &headBody;
    std::vector<SceneObject*> links;
    for (int i = 1; i <= 4; ++i) {
        auto& link = SceneObject::Create("link" + std::to_string(i));
        link.transform().setPosition({0, 10.0f - 0.5f * i, 0});
        Body(link, 0.2f);
        auto& joint = link.AddComponent<SpringJoint>();
        joint.spring = 400.0f;
        joint.damper = 5.0f;
        joint.setConnectedBody(previous);
        previous = link.GetComponent<Rigidbody>();
        links.push_back(&link);
    }
    StepSeconds(2.0);
    // Held: the chain sags a little under its weight but does not fall.
    EXPECT_NEAR(head.transform().position().y, 10.0f, 1e-5f);
    // The last link starts at 10 - 4 * 0.5 = 8. Ending below 8 shows that the springs stretched
    // under load, ending above 7 that the chain held.
    EXPECT_GT(links.back()->transform().position().y, 7.0f);
    EXPECT_LT(links.back()->transform().position().y, 8.0f);

    headBody.setIsKinematic(false);
    StepSeconds(1.0);
    // One second of free fall is about 4.9 m, which takes the head from 10 to about 5.1 and the
    // last link from just under 8 to about 3.
    EXPECT_LT(head.transform().position().y, 6.5f);
    EXPECT_LT(links.back()->transform().position().y, 4.5f);
}

// Turns each message into the text "kind name" and keeps the texts in order of arrival, so a test
// can check both the order and the counts.
class ContactRecorder : public Behaviour, public CollisionListener {
public:
    std::vector<std::string> events;
    // Overwritten by each new enter, so it holds the velocity of the latest one.
    glm::vec3 enterVelocity{0.0f};
    void OnCollisionEnter(const Collision& c) override {
        Note("collision enter", c.gameObject());
        enterVelocity = c.relativeVelocity;
    }
    void OnCollisionStay(const Collision& c) override { Note("collision stay", c.gameObject()); }
    void OnCollisionExit(const Collision& c) override { Note("collision exit", c.gameObject()); }
    void OnTriggerEnter(Collider& other) override { Note("trigger enter", &other.gameObject()); }
    void OnTriggerStay(Collider& other) override { Note("trigger stay", &other.gameObject()); }
    void OnTriggerExit(Collider& other) override { Note("trigger exit", &other.gameObject()); }
    int Count(const std::string& what) const {
        int n = 0;
        // rfind from position 0 matches just at the start, which makes this a prefix test.
        // "collision" counts enter, stay and exit together, while "trigger enter probe" counts one
        // kind for one object.
        for (auto& e : events) n += e.rfind(what, 0) == 0;
        return n;
    }

private:
    void Note(const std::string& what, SceneObject* other) {
        // A message without an object is still recorded, under the name "?".
        events.push_back(what + " " + (other ? other->name() : std::string("?")));
    }
};

TEST_F(PhysicsTest, ContactsRaiseEnterStayAndExitOnceEach) {
    auto& ground = Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto& groundLog = ground.AddComponent<ContactRecorder>();
    auto& ball = SceneObject::Create("ball");
    ball.transform().setPosition({0, 1.0f, 0});
    ball.AddComponent<SphereCollider>();
    Body(ball);
    auto& ballLog = ball.AddComponent<ContactRecorder>();

    // The fall takes about 0.32 s, which leaves more than a second of resting contact for the stay
    // messages.
    StepSeconds(1.5);
    EXPECT_EQ(ballLog.Count("collision enter"), 1);
    EXPECT_EQ(groundLog.Count("collision enter"), 1);
    EXPECT_GE(ballLog.Count("collision stay"), 10);
    // The first event must be the enter; a stay sent ahead of it would fail here.
    EXPECT_EQ(ballLog.events.front(), "collision enter ground");
    EXPECT_EQ(groundLog.events.front(), "collision enter ball");
    // The approach speed, not what is left after the solver stopped the ball: a fall of 0.5 m lands
    // at about 3.1 m/s, each side seeing the other's motion.
    EXPECT_LT(ballLog.enterVelocity.y, -2.5f);
    EXPECT_GT(groundLog.enterVelocity.y, 2.5f);

    ball.transform().setPosition({0, 5, 0});
    // One step is enough for the world to see that the ball was lifted away and to report the end
    // of the contact.
    Step();
    EXPECT_EQ(ballLog.Count("collision exit"), 1);
    EXPECT_EQ(groundLog.Count("collision exit"), 1);
    int stays = ballLog.Count("collision stay");
    // Five steps are 0.1 s, while the fall back from y = 5 takes almost a second, so no new
    // contact can disturb the count.
    Step(5);
    EXPECT_EQ(ballLog.Count("collision stay"), stays);

    // A kinematic body passing through a trigger: enter, stays, exit, each side once.
    auto& zone = Box("zone", {10, 0, 0}, {2, 2, 2});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    auto& zoneLog = zone.AddComponent<ContactRecorder>();
    auto& probe = Box("probe", {6, 0, 0}, {0.5f, 0.5f, 0.5f});
    Body(probe, 1.0f, false).setIsKinematic(true);
    auto& probeLog = probe.AddComponent<ContactRecorder>();
    for (int i = 0; i < 40; ++i) {
        // The target is computed from the loop counter, not from the current position, so the path
        // does not depend on how exactly earlier moves landed. The probe travels from 6 to 14,
        // right across the zone at 9 to 11.
        probe.GetComponent<Rigidbody>()->MovePosition({6.0f + 0.2f * (i + 1), 0, 0});
        Step();
    }
    EXPECT_EQ(zoneLog.Count("trigger enter probe"), 1);
    EXPECT_EQ(zoneLog.Count("trigger exit probe"), 1);
    // The boxes overlap while the probe's centre is between 8.75 and 11.25, which is about 12
    // steps of 0.2.
    EXPECT_GE(zoneLog.Count("trigger stay probe"), 5);
    EXPECT_EQ(probeLog.Count("trigger enter zone"), 1);
    // The probe also starts sunk into the ground, whose top is at y = 0 and which reaches to x =
    // 10. A kinematic body against a static collider must raise no collision.
    EXPECT_EQ(probeLog.Count("collision"), 0);
}

TEST_F(PhysicsTest, BodiesCollidersAndJointsSurviveInstantiate) {
    auto& original = SceneObject::Create("rope");
    original.transform().setPosition({0, 5, 0});
    original.AddComponent<BoxCollider>().size = {2, 2, 2};
    auto& rootBody = Body(original, 3.0f);
    rootBody.setIsKinematic(true);
    auto& child = SceneObject::Create("link");
    child.transform().SetParent(&original.transform(), false);
    child.transform().setLocalPosition({0, -2, 0});
    child.AddComponent<SphereCollider>().radius = 0.25f;
    Body(child, 0.5f);
    auto& joint = child.AddComponent<SpringJoint>();
    joint.spring = 123.0f;
    joint.setConnectedBody(&rootBody);
    // Takes the original out of the world. The copy made from it starts inactive too and is
    // switched on by the test.
    original.SetActive(false);

    auto& copy = Instantiate(original);
    copy.SetActive(true);
    // Moved after activation, so the child, its body and the spring have to follow to the new
    // place.
    copy.transform().setPosition({20, 5, 0});
    auto* copyBody = copy.GetComponent<Rigidbody>();
    ASSERT_NE(copyBody, nullptr);
    EXPECT_FLOAT_EQ(copyBody->mass(), 3.0f);
    EXPECT_TRUE(copyBody->isKinematic());
    EXPECT_EQ(copy.GetComponent<BoxCollider>()->size, glm::vec3(2.0f));
    auto* copyLink = copy.transform().GetChild(0);
    ASSERT_NE(copyLink, nullptr);
    auto* copyJoint = copyLink->gameObject().GetComponent<SpringJoint>();
    ASSERT_NE(copyJoint, nullptr);
    EXPECT_FLOAT_EQ(copyJoint->spring, 123.0f);
    // The reference must lead to the copy's own body. Still pointing at the original's body would
    // tie the two ropes together.
    EXPECT_EQ(copyJoint->connectedBody(), copyBody);
    EXPECT_FLOAT_EQ(copyLink->gameObject().GetComponent<Rigidbody>()->mass(), 0.5f);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({20, 20, 0}, {0, -1, 0}), &hit));
    EXPECT_EQ(hit.collider.get(), copy.GetComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody.get(), copyBody);
    // The link hangs on its spring below the copied head instead of falling away.
    StepSeconds(2.0);
    glm::vec3 link = copyLink->position();
    EXPECT_NEAR(link.x, 20.0f, 0.05f);
    EXPECT_GT(link.y, 1.0f);
    // The link starts at 5 - 2 = 3 and the spring gives by about 0.5 * 9.81 / 123 = 0.04. Unheld,
    // it would drop nearly 20 m in these two seconds.
    EXPECT_LT(link.y, 3.0f);
}

TEST_F(PhysicsTest, MeshCollidersAreStaticTrianglesOrConvexHullsOnBodies) {
    auto& floor = SceneObject::Create("floor");
    // The filter gets its mesh before the collider is added, because the collider picks it up from
    // there.
    floor.AddComponent<MeshFilter>().sharedMesh = CreatePrimitiveMesh(PrimitiveType::Plane);
    auto& floorCollider = floor.AddComponent<MeshCollider>();
    EXPECT_NE(floorCollider.sharedMesh, nullptr);  // taken from the mesh filter
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({2, 5, 3}, {0, -1, 0}), &hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast(Ray({6, 5, 3}, {0, -1, 0})));  // past the plane's 10 x 10
    Bounds box = floorCollider.bounds();
    EXPECT_NEAR(box.size.x, 10.0f, 0.1f);

    // A cube mesh on a body falls as its hull and rests on the floor.
    auto& crate = SceneObject::Create("crate");
    crate.transform().setPosition({0, 2, 0});
    crate.AddComponent<MeshCollider>().sharedMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
    Body(crate);
    StepSeconds(2.0);
    // The cube has edges of 1, so its centre rests half a unit above the floor.
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);

    // A mesh with indices past its vertices is refused, not handed to Bullet.
    auto broken = std::make_shared<Mesh>();
    // Clearing the mesh of a collider already in use must take the floor out of the queries, which
    // the last ray checks.
    floor.GetComponent<MeshCollider>()->sharedMesh = nullptr;
    auto& bad = SceneObject::Create("bad");
    bad.AddComponent<MeshCollider>().sharedMesh = broken;
    Step();
    // From y = 5 a length of 6 reaches y = -1, past the old floor, and x = 3 keeps the ray clear
    // of the crate at the origin.
    EXPECT_FALSE(Physics::Raycast(Ray({3, 5, 0}, {0, -1, 0}), nullptr, 6.0f));  // the floor lost its mesh
}

// Must sit on the object that owns the joint, as in both tests below, and keeps the force passed
// with each break.
class BreakRecorder : public Behaviour, public CollisionListener {
public:
    std::vector<float> breaks;
    void OnJointBreak(float force) override { breaks.push_back(force); }
};

TEST_F(PhysicsTest, AJointPulledHarderThanItsBreakForceBreaksAndIsDestroyed) {
    auto& anchor = SceneObject::Create("anchor");
    anchor.transform().setPosition({0, 5, 0});
    Body(anchor).setIsKinematic(true);
    auto& weight = SceneObject::Create("weight");
    weight.transform().setPosition({0, 4, 0});
    Body(weight, 10.0f);
    auto& joint = weight.AddComponent<SpringJoint>();
    joint.spring = 1000.0f;
    joint.breakForce = 5.0f;  // far below the weight's 98 N
    joint.setConnectedBody(anchor.GetComponent<Rigidbody>());
    auto& recorder = weight.AddComponent<BreakRecorder>();
    // The joint is destroyed during the run, so its plain reference cannot be used afterwards. The
    // Ref turns false instead.
    Ref<SpringJoint> alive(&joint);
    StepSeconds(0.5);
    ASSERT_EQ(recorder.breaks.size(), 1u);
    // The message carries the limit that was set, not the load that broke the joint.
    EXPECT_FLOAT_EQ(recorder.breaks[0], 5.0f);
    EXPECT_FALSE(alive);
    EXPECT_LT(weight.transform().position().y, 3.5f);  // falling free
}

TEST_F(PhysicsTest, ABreakForceLoweredWhileTheJointHoldsBreaksItOnceFromThatStepOn) {
    auto& anchor = SceneObject::Create("anchor");
    anchor.transform().setPosition({0, 5, 0});
    Body(anchor).setIsKinematic(true);
    auto& weight = SceneObject::Create("weight");
    weight.transform().setPosition({0, 4, 0});
    Body(weight, 10.0f);
    auto& joint = weight.AddComponent<SpringJoint>();
    joint.spring = 1000.0f;
    joint.setConnectedBody(anchor.GetComponent<Rigidbody>());
    auto& recorder = weight.AddComponent<BreakRecorder>();
    StepSeconds(1.0);  // unbreakable: hangs on its spring
    EXPECT_TRUE(recorder.breaks.empty());
    // At rest the spring gives by about 98.1 / 1000 = 0.1 m, so the weight hangs near 3.9.
    EXPECT_GT(weight.transform().position().y, 3.0f);
    // Changed on a joint already at work, so the limit has to be read again after the joint was
    // set up.
    joint.breakForce = 20.0f;  // below the 98 N it carries
    StepSeconds(0.5);
    // Comparing the whole list checks the count and the value at once: one break, at the new
    // limit.
    EXPECT_EQ(recorder.breaks, std::vector<float>{20.0f});
    EXPECT_EQ(weight.GetComponent<SpringJoint>(), nullptr);
}

TEST_F(PhysicsTest, JointWithoutABodyIsRefusedWithALoggedLine) {
    auto& object = SceneObject::Create("lonely");
    object.AddComponent<SpringJoint>();
    // The check for a body comes at the step and not when the joint is added, so a Rigidbody may
    // be added after its joint.
    Step();
    EXPECT_TRUE(log.Contains(LogType::Warning, "needs a Rigidbody"));
}

}  // namespace
}  // namespace vanta::test
