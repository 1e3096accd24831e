// The 2D physics module against real Box2D, stepped by the engine on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/RegisterPhysics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

// Builds small 2D scenes in code or from scene data, advances them in fixed steps, and compares
// positions, velocities, query results and messages with values worked out by hand. The fixture's
// helpers make a box or a circle and put a body on it; a collider without a body stays static.
// Recorder2D is added to the objects under test and collects their contact and joint messages for
// reading after the steps. Moves and forces asked for between steps act at the next one, while
// queries must see changed transforms at once.
class Physics2DTest : public EngineHarness {
protected:
    Physics2DTest() {
        RegisterPhysics2DComponents();
        // Expected speeds and distances below are computed with this step, for example 3 m/s *
        // 0.02 s = 0.06 m after one step.
        clock().setDelta(0.02);  // one frame, one fixed step
    }

    // The position is the centre and the size the full edge lengths, so a box of height 1 at y =
    // -0.5 has its top at 0, the ground level used in most of these scenes.
    SceneObject& Box(const std::string& name, glm::vec2 position, glm::vec2 size = glm::vec2(1.0f)) {
        auto& object = SceneObject::Create(name);
        object.transform().setPosition({position, 0.0f});
        object.AddComponent<BoxCollider2D>().size = size;
        return object;
    }
    SceneObject& Ball(const std::string& name, glm::vec2 position, float radius = 0.5f) {
        auto& object = SceneObject::Create(name);
        object.transform().setPosition({position, 0.0f});
        object.AddComponent<CircleCollider2D>().radius = radius;
        return object;
    }
    // The body is dynamic and falls unless the caller passes another type or sets the gravity
    // scale to zero.
    Rigidbody2D& Body(SceneObject& object, float mass = 1.0f, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
        auto& body = object.AddComponent<Rigidbody2D>();
        body.setMass(mass);
        body.setBodyType(type);
        return body;
    }
};

class Recorder2D : public Behaviour, public CollisionListener2D {
public:
    std::vector<std::string> events;
    // Stored by value, so the full record of a contact can be examined after the steps that
    // produced it.
    std::vector<Collision2D> enters;
    // A broken joint is destroyed after its message, so these pointers serve for counting and
    // comparing and must not be followed.
    std::vector<Joint2D*> breaks;
    void OnCollisionEnter2D(const Collision2D& c) override {
        enters.push_back(c);
        Note("collision enter", c.gameObject());
    }
    void OnCollisionStay2D(const Collision2D& c) override { Note("collision stay", c.gameObject()); }
    void OnCollisionExit2D(const Collision2D& c) override { Note("collision exit", c.gameObject()); }
    void OnTriggerEnter2D(Collider2D& other) override { Note("trigger enter", &other.gameObject()); }
    void OnTriggerStay2D(Collider2D& other) override { Note("trigger stay", &other.gameObject()); }
    void OnTriggerExit2D(Collider2D& other) override { Note("trigger exit", &other.gameObject()); }
    void OnJointBreak2D(Joint2D& joint) override { breaks.push_back(&joint); }
    int Count(const std::string& what) const {
        int n = 0;
        // A prefix test: "collision" matches enter, stay and exit alike, "collision enter ground"
        // one kind with one object.
        for (auto& e : events) n += e.rfind(what, 0) == 0;
        return n;
    }

private:
    void Note(const std::string& what, SceneObject* other) {
        // An absent object is recorded as "?", so the event still counts.
        events.push_back(what + " " + (other ? other->name() : std::string("?")));
    }
};

TEST_F(Physics2DTest, ABodyFallingOntoABoxRaisesEnterStayAndExitOnceEach) {
    auto& ground = Box("ground", {0, -0.5f}, {20, 1});
    auto& groundLog = ground.AddComponent<Recorder2D>();
    auto& crate = Box("crate", {0, 3});
    Body(crate, 2.0f);
    auto& crateLog = crate.AddComponent<Recorder2D>();

    // The crate lands after about 0.7 s, which leaves some 0.8 s, or about 40 steps, of resting
    // contact for the stay messages.
    StepSeconds(1.5);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);  // resting on the ground
    EXPECT_EQ(crateLog.Count("collision enter"), 1);
    EXPECT_EQ(groundLog.Count("collision enter"), 1);
    EXPECT_GE(crateLog.Count("collision stay"), 10);
    EXPECT_EQ(crateLog.events.front(), "collision enter ground");
    EXPECT_EQ(groundLog.events.front(), "collision enter crate");

    // The record as the crate sees it: the ground is the other side, the normal points up at the
    // crate, the impact speed is what three metres of fall give.
    const Collision2D& hit = crateLog.enters.front();
    EXPECT_EQ(hit.collider.get(), ground.GetComponent<BoxCollider2D>());
    EXPECT_EQ(hit.otherCollider.get(), crate.GetComponent<BoxCollider2D>());
    // The ground has a collider but no body, so its side of the record has none either.
    EXPECT_EQ(hit.rigidbody.get(), nullptr);
    EXPECT_EQ(hit.otherRigidbody.get(), crate.GetComponent<Rigidbody2D>());
    // Stops the test if no contact point was recorded, because the lines below read the first one.
    ASSERT_FALSE(hit.contacts.empty());
    EXPECT_NEAR(hit.normal().y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.contacts.front().point.y, 0.0f, 0.05f);
    // The crate's lower face falls from 2.5 to 0, so it arrives at sqrt(2 * 9.81 * 2.5) = 7 m/s.
    // The limit of 6 still tells this apart from the speed left after the impact.
    EXPECT_LT(hit.relativeVelocity.y, -6.0f);
    // The ground gets the same contact seen from its own side, with the normal and the velocity
    // reversed.
    EXPECT_NEAR(groundLog.enters.front().normal().y, -1.0f, 1e-3f);
    EXPECT_GT(groundLog.enters.front().relativeVelocity.y, 6.0f);

    crate.transform().setPosition({0, 5, 0});
    Step();
    EXPECT_EQ(crateLog.Count("collision exit"), 1);
    EXPECT_EQ(groundLog.Count("collision exit"), 1);
    const int stays = crateLog.Count("collision stay");
    // These 0.1 s end long before the crate has fallen back from y = 5, so neither count may
    // change.
    Step(5);
    EXPECT_EQ(crateLog.Count("collision stay"), stays);
    EXPECT_EQ(crateLog.Count("collision exit"), 1);
}

TEST_F(Physics2DTest, ABouncingBallLeavesTheFloorWithOneExitPerBounce) {
    auto& floor = Box("floor", {0, -0.5f}, {20, 1});
    auto& ball = Ball("ball", {0, 0.6f});
    auto& body = Body(ball);
    // Set before the first step. The gap to the floor is 0.1 m and one step at 8 m/s covers 0.16
    // m, so the ball arrives at once.
    body.setVelocity({0, -8});
    auto& log = ball.AddComponent<Recorder2D>();
    (void)floor;
    Step(3);
    ASSERT_EQ(log.Count("collision enter"), 1);
    // Thrown back up by code, as a bounce would: the contact ends once.
    body.setVelocity({0, 8});
    // In 0.2 s the ball rises about 8 * 0.2 = 1.6 m less 0.2 m for gravity, well past the height
    // of 1 checked below.
    Step(10);
    EXPECT_EQ(log.Count("collision exit"), 1);
    EXPECT_GT(ball.transform().position().y, 1.0f);
}

TEST_F(Physics2DTest, ATriggerReportsEnterStayAndExitOfDynamicAndKinematicBodies) {
    auto& zone = Box("zone", {0, 2}, {3, 1});
    // The zone has no body, so this is a static trigger. It covers y from 1.5 to 2.5.
    zone.GetComponent<BoxCollider2D>()->isTrigger = true;
    auto& zoneLog = zone.AddComponent<Recorder2D>();
    auto& ball = Ball("ball", {0, 4}, 0.25f);
    Body(ball);
    auto& ballLog = ball.AddComponent<Recorder2D>();

    StepSeconds(1.5);  // falls through the zone and on
    // The trigger must not hold the ball up: in free fall it drops about 11 m from its start at 4.
    EXPECT_LT(ball.transform().position().y, 0.0f);
    EXPECT_EQ(zoneLog.Count("trigger enter ball"), 1);
    EXPECT_EQ(zoneLog.Count("trigger exit ball"), 1);
    EXPECT_GE(zoneLog.Count("trigger stay ball"), 1);
    EXPECT_EQ(ballLog.Count("trigger enter zone"), 1);
    EXPECT_EQ(ballLog.Count("trigger exit zone"), 1);
    // Contact with a trigger must not reach either side as a collision as well.
    EXPECT_EQ(ballLog.Count("collision"), 0);
    EXPECT_EQ(zoneLog.Count("collision"), 0);

    // A kinematic body moved through a static trigger and a static wall: the trigger reports it,
    // each side once; the wall neither stops it nor reports it.
    auto& gate = Box("gate", {10, 0}, {2, 2});
    gate.GetComponent<BoxCollider2D>()->isTrigger = true;
    auto& gateLog = gate.AddComponent<Recorder2D>();
    auto& wall = Box("wall", {14, 0}, {1, 2});
    auto& wallLog = wall.AddComponent<Recorder2D>();
    auto& probe = Box("probe", {6, 0}, {0.5f, 0.5f});
    auto& mover = Body(probe, 1.0f, RigidbodyType2D::Kinematic);
    auto& probeLog = probe.AddComponent<Recorder2D>();
    for (int i = 0; i < 60; ++i) {
        // Sixty moves of 0.2 take the probe from 6 to 18, through the gate at 9 to 11 and the wall
        // at 13.5 to 14.5.
        mover.MovePosition({6.0f + 0.2f * (i + 1), 0});
        Step();
    }
    // Arriving at 18 shows that the wall did not hold the probe back.
    EXPECT_NEAR(probe.transform().position().x, 18.0f, 1e-3f);
    EXPECT_EQ(gateLog.Count("trigger enter probe"), 1);
    EXPECT_EQ(gateLog.Count("trigger exit probe"), 1);
    // The overlap lasts while the probe's centre is between 8.75 and 11.25, about 12 steps.
    EXPECT_GE(gateLog.Count("trigger stay probe"), 5);
    EXPECT_EQ(probeLog.Count("trigger enter gate"), 1);
    EXPECT_EQ(probeLog.Count("trigger exit gate"), 1);
    EXPECT_EQ(probeLog.Count("collision"), 0);
    // The whole list is checked, so a trigger message from the wall would fail the test as well.
    EXPECT_TRUE(wallLog.events.empty());
}

// Destroys the other side's object the moment a collision begins.
class Crusher : public Behaviour, public CollisionListener2D {
public:
    void OnCollisionEnter2D(const Collision2D& c) override {
        // Destroys at once, while the engine is still delivering the message for this very
        // contact. That is the case the test below is after.
        if (SceneObject* other = c.gameObject()) DestroyImmediate(other);
    }
};

TEST_F(Physics2DTest, ListenersMayDestroyWhatTheyTouchAndGoneCollidersEndSilently) {
    auto& ground = Box("ground", {0, -0.5f}, {20, 1});
    auto& groundLog = ground.AddComponent<Recorder2D>();
    auto& crusher = Box("crusher", {0, 1});
    Body(crusher);
    crusher.AddComponent<Crusher>();
    // The plain reference to the ground is of no use once the crusher has landed, so its fate is
    // read through this Ref.
    Ref<SceneObject> groundAlive(&ground);
    StepSeconds(1.0);
    EXPECT_FALSE(groundAlive);  // crushed inside its own enter message; its log went with it
    EXPECT_LT(crusher.transform().position().y, -1.0f);  // nothing holds the crusher now

    // A body deactivated while it rests: the floor hears no exit.
    auto& floor = Box("floor", {50, -0.5f}, {20, 1});
    auto& floorLog = floor.AddComponent<Recorder2D>();
    auto& crate = Box("crate", {50, 1});
    Body(crate);
    StepSeconds(1.0);
    // Without a contact that really began, the missing exit below would prove nothing.
    ASSERT_EQ(floorLog.Count("collision enter crate"), 1);
    crate.SetActive(false);
    Step(3);
    EXPECT_EQ(floorLog.Count("collision exit"), 0);
    (void)groundLog;

    // A body removed from under its collider: the collider stays, static, where it was.
    crate.SetActive(true);
    // Lifted clear of the floor, so that a crate still subject to gravity would visibly drop.
    crate.transform().setPosition({50, 3, 0});
    Step();
    // Read after the step, because the body has already begun to fall in it.
    const float height = crate.transform().position().y;
    // Removes just the body component; the object and its box collider live on.
    DestroyImmediate(crate.GetComponent<Rigidbody2D>());
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(crate.transform().position().y, height);
    // The ray comes down from y = 10 and meets the crate near y = 3 before the floor at 0.
    RaycastHit2D hit = Physics2D::Raycast({50, 10}, {0, -1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider.get(), crate.GetComponent<BoxCollider2D>());
    EXPECT_EQ(hit.rigidbody.get(), nullptr);
}

TEST_F(Physics2DTest, ChildCollidersMoveWithTheirBodyAndReportToItsObject) {
    Box("ground", {0, -0.5f}, {20, 1});
    auto& cart = Box("cart", {0, 2}, {2, 0.5f});
    auto& body = Body(cart);
    auto& cartLog = cart.AddComponent<Recorder2D>();
    auto& wheel = Ball("wheel", {0, 0}, 0.25f);
    // With false the child keeps its local values instead of its world place. The next line then
    // sets the local position that counts.
    wheel.transform().SetParent(&cart.transform(), false);
    wheel.transform().setLocalPosition({0.8f, -0.5f, 0});
    // The wheel has no body of its own, so its collider belongs to the cart's body. Both objects
    // carry a recorder to show who hears its contacts.
    auto& wheelLog = wheel.AddComponent<Recorder2D>();

    // The box ends at y = 1.75 and the wheel covers 1.25 to 1.75, so a ray at 1.5 can meet nothing
    // but the wheel.
    RaycastHit2D hit = Physics2D::Raycast({5, 1.5f}, {-1, 0});  // below the cart's box
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider.get(), wheel.GetComponent<CircleCollider2D>());
    EXPECT_EQ(hit.rigidbody.get(), &body);
    // The hit names the transform of the body, not that of the child whose collider was struck.
    EXPECT_EQ(hit.transform.get(), &cart.transform());
    EXPECT_EQ(wheel.GetComponent<CircleCollider2D>()->attachedRigidbody(), &body);

    // A second wheel added in the frame the cart is moved by code sits where its transform is.
    cart.transform().setPosition({0, 3, 0});
    auto& spare = Ball("spare", {0, 0}, 0.25f);
    spare.transform().SetParent(&cart.transform(), false);
    spare.transform().setLocalPosition({-0.8f, -0.5f, 0});
    // The cart is at y = 3 now, so the spare wheel belongs at 3 - 0.5 = 2.5. No step has run since
    // the move, so the query must use the new place.
    EXPECT_EQ(Physics2D::OverlapPoint({-0.8f, 2.5f}), spare.GetComponent<CircleCollider2D>());

    StepSeconds(1.5);
    // Standing on the ground, a wheel of radius 0.25 has its centre at 0.25.
    EXPECT_LT(wheel.transform().position().y, 0.5f);  // carried down with the cart
    EXPECT_EQ(wheelLog.Count("collision enter ground"), 1);
    // The cart lands on its two wheels; its object hears both contacts.
    ASSERT_EQ(cartLog.Count("collision enter ground"), 2);
    // A set, because the order in which the two wheels touch down does not matter.
    std::set<Collider2D*> landed;
    // otherCollider is the listener's own side of the contact, here the wheel that landed and not
    // the ground.
    for (const Collision2D& enter : cartLog.enters) landed.insert(enter.otherCollider.get());
    EXPECT_EQ(landed, (std::set<Collider2D*>{wheel.GetComponent<CircleCollider2D>(), spare.GetComponent<CircleCollider2D>()}));
    EXPECT_EQ(cartLog.enters[0].otherRigidbody.get(), &body);
}

TEST_F(Physics2DTest, AJointPulledPastItsBreakForceBreaksOnceAndIsDestroyed) {
    struct Case {
        float breakForce;
        bool breaks;
    };
    // The 10 kg weight pulls with 98 N.
    const Case cases[] = {{5.0f, true}, {1000.0f, false}};
    // Objects of one case stay in the scene, so the next case is built 10 units further along.
    float x = 0.0f;
    for (const Case& c : cases) {
        auto& anchor = Box("anchor", {x, 5}, {0.2f, 0.2f});
        Body(anchor, 1.0f, RigidbodyType2D::Static);
        auto& weight = Box("weight", {x, 3});
        Body(weight, 10.0f);
        // The weight starts 2 below its anchor, and that distance is what the joint has to keep.
        auto& joint = weight.AddComponent<DistanceJoint2D>();
        joint.breakForce = c.breakForce;
        joint.setConnectedBody(anchor.GetComponent<Rigidbody2D>());
        auto& recorder = weight.AddComponent<Recorder2D>();
        // Tells afterwards whether the joint still exists; in the breaking case its reference is
        // dead by then.
        Ref<DistanceJoint2D> alive(&joint);
        StepSeconds(1.0);
        if (c.breaks) {
            ASSERT_EQ(recorder.breaks.size(), 1u);
            // Just the addresses are compared, since the joint itself is gone.
            EXPECT_EQ(recorder.breaks[0], &joint);
            EXPECT_FALSE(alive);
            // One second of free fall is about 4.9 m, which takes the weight from 3 to about -1.9.
            EXPECT_LT(weight.transform().position().y, 0.0f);  // falling free
        } else {
            EXPECT_TRUE(recorder.breaks.empty());
            EXPECT_TRUE(alive);
            EXPECT_NEAR(weight.transform().position().y, 3.0f, 0.05f);  // held at its distance
            // At rest the joint carries the full weight, 10 * 9.81 = 98.1 N.
            EXPECT_NEAR(glm::length(joint.reactionForce()), 98.1f, 2.0f);
        }
        x += 10.0f;
    }
}

TEST_F(Physics2DTest, AHingeHoldsItsPinAndAJointWithoutABodyIsRefused) {
    auto& arm = Box("arm", {-9, 5}, {2, 0.2f});
    // Without gravity the arm stays put during the step that brings its body into the world at the
    // old place.
    Body(arm).setGravityScale(0.0f);
    Step();
    // Moved by code in the frame the hinge is added: the hinge is laid out where the arm is now.
    arm.transform().setPosition({1, 5, 0});
    arm.GetComponent<Rigidbody2D>()->setGravityScale(1.0f);
    auto& hinge = arm.AddComponent<HingeJoint2D>();
    // No connected body is set, so the hinge holds the arm to the world. The arm's centre is at x
    // = 1, and 1 - 1 = 0 gives the pin.
    hinge.anchor = {-1, 0};  // pinned to the world at (0, 5)
    StepSeconds(0.6);        // about a quarter swing
    // Carries the local anchor through the arm's present place and rotation. If the hinge holds,
    // the result stays at (0, 5) however far the arm has swung.
    const glm::vec3 pin = arm.transform().TransformPoint({-1, 0, 0});
    EXPECT_NEAR(pin.x, 0.0f, 0.02f);
    EXPECT_NEAR(pin.y, 5.0f, 0.02f);
    // The centre is 1 away from the pin, so a height below 4.5 means a swing of more than 30
    // degrees.
    EXPECT_LT(arm.transform().position().y, 4.5f);  // swung down

    auto& lonely = SceneObject::Create("lonely");
    // The object has no body to attach the joint to, and the warning is expected once a step has
    // run.
    lonely.AddComponent<DistanceJoint2D>();
    Step();
    EXPECT_TRUE(log.Contains(LogType::Warning, "needs a Rigidbody2D"));
}

TEST_F(Physics2DTest, RaycastsAndOverlapsRespectLayerMasks) {
    struct Case {
        int layer;
        std::int32_t mask;
        bool found;
    };
    // A layer is found when its bit is set in the mask. The default mask skips layer 2 and
    // includes 31, the sign bit, so a negative mask has to work too.
    const Case cases[] = {
        {0, Physics2D::kDefaultRaycastLayers, true}, {2, Physics2D::kDefaultRaycastLayers, false},
        {2, Physics2D::kAllLayers, true},            {8, 1 << 8, true},
        {8, 1 << 9, false},                          {31, Physics2D::kDefaultRaycastLayers, true},
    };
    for (const Case& c : cases) {
        auto& box = Box("box", {5, 0});
        box.setLayer(c.layer);
        const std::string what = "layer " + std::to_string(c.layer) + " mask " + std::to_string(c.mask);
        RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0}, Physics2D::kInfinity, c.mask);
        EXPECT_EQ(static_cast<bool>(hit), c.found) << what;
        EXPECT_EQ(Physics2D::OverlapPoint({5, 0}, c.mask) != nullptr, c.found) << what;
        // The circle reaches left to 6 - 0.6 = 5.4 and the box ends at 5.5, so they overlap by
        // 0.1.
        EXPECT_EQ(Physics2D::OverlapCircle({6, 0}, 0.6f, c.mask) != nullptr, c.found) << what;
        // Turned, the small box reaches down into the big one; straight, it would not.
        EXPECT_EQ(Physics2D::OverlapBox({5, 0.8f}, {0.5f, 0.5f}, 45.0f, c.mask) != nullptr, c.found) << what;
        if (c.found) {
            // The near face is half a unit before the centre at 5.
            EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
            EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
            EXPECT_EQ(hit.collider.get(), box.GetComponent<BoxCollider2D>());
            EXPECT_EQ(hit.transform.get(), &box.transform());
        }
        Destroy(&box);
        // Lets the removal take effect before the next row places its box in the same spot.
        Step();
    }
    Box("straight", {5, 0});
    // Unturned, the query ends at 0.8 - 0.25 = 0.55 and stays above the top at 0.5.
    EXPECT_EQ(Physics2D::OverlapBox({5, 0.8f}, {0.5f, 0.5f}, 0.0f), nullptr);
}

TEST_F(Physics2DTest, QueriesSortHitsSeeMovedObjectsAndRefuseBadArguments) {
    // Created out of order, so the tree order is not the distance order.
    Box("far", {15, 0});
    Box("near", {5, 0});
    auto& middle = Ball("middle", {10, 0});
    Body(middle, 1.0f, RigidbodyType2D::Kinematic);
    // The direction has length 2, so callers need not pass a unit vector.
    auto hits = Physics2D::RaycastAll({0, 0}, {2, 0}, 100.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->name(), "near");
    EXPECT_EQ(hits[1].collider->name(), "middle");
    EXPECT_EQ(hits[1].rigidbody.get(), middle.GetComponent<Rigidbody2D>());
    EXPECT_EQ(hits[2].collider->name(), "far");
    // The first face is at 4.5, beyond this length.
    EXPECT_TRUE(Physics2D::RaycastAll({0, 0}, {1, 0}, 4.0f).empty());
    EXPECT_EQ(Physics2D::Raycast({5, 0}, {1, 0}).collider->name(), "middle");  // starts inside "near"
    // The circle covers x from 4 to 16 and so takes in the nearest and the farthest shape along
    // with the middle one.
    EXPECT_EQ(Physics2D::OverlapCircleAll({10, 0}, 6.0f).size(), 3u);

    // Moved by code this frame: queries see it at once.
    middle.transform().setPosition({10, 20, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({10, 20}), middle.GetComponent<CircleCollider2D>());
    // The middle ball has left the ray's path, which leaves the two boxes.
    EXPECT_EQ(Physics2D::RaycastAll({0, 0}, {1, 0}).size(), 2u);

    // From here on each call gets an argument that cannot describe a ray or a shape, and the
    // answer must be an empty result.
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 0}));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, -1.0f));
    EXPECT_FALSE(Physics2D::Raycast({NAN, 0}, {1, 0}));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 1e-30f));  // too short to be a ray at all
    // Near 1e20 neighbouring floats are trillions apart, so adding 1 changes nothing.
    EXPECT_FALSE(Physics2D::Raycast({1e20f, 0}, {1, 0}, 1.0f));  // its end rounds onto its start
    // This centre and the next lie inside "near", so the null results come from the negative
    // radius and the NaN size, not from empty space.
    EXPECT_EQ(Physics2D::OverlapCircle({5, 0}, -1.0f), nullptr);
    EXPECT_EQ(Physics2D::OverlapBox({5, 0}, {NAN, 1}, 0.0f), nullptr);
}

TEST_F(Physics2DTest, PolygonsKeepTheirConcaveOutlineAndRefuseCrossingOnes) {
    // An L: the notch at the upper right is outside.
    auto& ell = SceneObject::Create("ell");
    // The outline runs counter-clockwise, and the notch covers x and y from 1 to 2.
    ell.AddComponent<PolygonCollider2D>().points = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    EXPECT_NE(Physics2D::OverlapPoint({0.5f, 1.5f}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({1.5f, 0.5f}), nullptr);
    // This point is within the outline's bounding box but in the notch, so a shape that filled the
    // corner would fail here.
    EXPECT_EQ(Physics2D::OverlapPoint({1.5f, 1.5f}), nullptr);
    // Scaled and turned with its transform.
    ell.transform().setLocalScale({2, 2, 1});
    // Divided by the scale of 2, this is (1.75, 0.5) in the outline's own units, in the lower arm
    // of the L. The next point becomes (1.75, 1.75), in the notch.
    EXPECT_NE(Physics2D::OverlapPoint({3.5f, 1.0f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({3.5f, 3.5f}), nullptr);

    // A star of ten points (concave, more than one Box2D polygon holds) and a round 16-gon.
    std::vector<glm::vec2> star, round;
    for (int i = 0; i < 10; ++i) {
        // Points lie 36 degrees apart and alternate between reach 1 for the tips and 0.4 for the
        // inner corners.
        const float angle = glm::radians(36.0f * i), reach = i % 2 ? 0.4f : 1.0f;
        star.emplace_back(reach * std::cos(angle), reach * std::sin(angle));
    }
    for (int i = 0; i < 16; ++i) round.emplace_back(std::cos(glm::radians(22.5f * i)), std::sin(glm::radians(22.5f * i)));
    auto& starObject = SceneObject::Create("star");
    starObject.transform().setPosition({-10, 0, 0});
    starObject.AddComponent<PolygonCollider2D>().points = star;
    auto& roundObject = SceneObject::Create("round");
    roundObject.transform().setPosition({-20, 0, 0});
    roundObject.AddComponent<PolygonCollider2D>().points = round;
    EXPECT_NE(Physics2D::OverlapPoint({-10, 0}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({-9.1f, 0}), nullptr);  // in the tip of a ray
    // At 36 degrees the outline has an inner corner at 0.4, so a point at 0.6 is outside even
    // though the tips on both sides reach 1.
    EXPECT_EQ(Physics2D::OverlapPoint({-10 + 0.6f * std::cos(glm::radians(36.0f)), 0.6f * std::sin(glm::radians(36.0f))}),
              nullptr);  // between two rays
    EXPECT_NE(Physics2D::OverlapPoint({-20.9f, 0.1f}), nullptr);
    // The offset (0.75, 0.75) is 1.06 from the centre, outside the round shape but inside its
    // bounding square.
    EXPECT_EQ(Physics2D::OverlapPoint({-20.75f, 0.75f}), nullptr);

    auto& bow = SceneObject::Create("bow");
    bow.transform().setPosition({20, 0, 0});
    // The edges (0, 0) to (1, 1) and (1, 0) to (0, 1) cross at (0.5, 0.5).
    bow.AddComponent<PolygonCollider2D>().points = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    auto& line = SceneObject::Create("line");
    line.transform().setPosition({30, 0, 0});
    // Three points on one line enclose no area.
    line.AddComponent<PolygonCollider2D>().points = {{0, 0}, {1, 0}, {2, 0}};
    // The query covers the whole outline, so a null result means that no part of it became a
    // shape.
    EXPECT_EQ(Physics2D::OverlapBox({20.5f, 0.5f}, {2, 2}, 0.0f), nullptr);
    EXPECT_EQ(Physics2D::OverlapBox({31, 0}, {3, 1}, 0.0f), nullptr);
    // No step has run in this test yet, so both refusals must be in the log by the time the
    // queries return.
    EXPECT_EQ(log.Count("the collider has no shape"), 2);
    Step(3);
    EXPECT_EQ(log.Count("the collider has no shape"), 2);  // said once each
}

TEST_F(Physics2DTest, MovesAndForcesActAtTheNextFixedStep) {
    auto& pusher = Box("pusher", {0, 0});
    auto& kinematic = Body(pusher, 1.0f, RigidbodyType2D::Kinematic);
    auto& crate = Box("crate", {1.2f, 0});
    Body(crate).setGravityScale(0.0f);
    // The pusher's right face goes from 0.5 to 1.0, and the crate's left face is at 0.7, so the
    // move runs into the crate.
    kinematic.MovePosition({0.5f, 0});
    EXPECT_FLOAT_EQ(pusher.transform().position().x, 0.0f);
    Step();
    EXPECT_NEAR(pusher.transform().position().x, 0.5f, 1e-4f);
    EXPECT_GT(crate.transform().position().x, 1.2f);  // pushed on the way
    // The move leaves no speed behind: having arrived, the pusher stands still.
    EXPECT_FLOAT_EQ(glm::length(kinematic.velocity()), 0.0f);

    struct Case {
        ForceMode2D mode;
        float expected;  // velocity after one step of a 10 N push on 2 kg
    };
    const Case cases[] = {{ForceMode2D::Force, 10.0f / 2.0f * 0.02f}, {ForceMode2D::Impulse, 10.0f / 2.0f}};
    float y = 10.0f;
    for (const Case& c : cases) {
        auto& puck = Ball("puck", {0, y});
        auto& body = Body(puck, 2.0f);
        body.setGravityScale(0.0f);
        // Given before the body's first step, so the push has to be kept until that step applies
        // it.
        body.AddForce({10, 0}, c.mode);
        Step();
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-3f);
        // Each puck gets a row of its own, away from the one still sliding.
        y += 5.0f;
    }

    // Set while the body is out of the world, kept until it enters.
    auto& sleeper = Ball("sleeper", {0, 40});
    sleeper.SetActive(false);
    auto& later = Body(sleeper);
    later.setGravityScale(0.0f);
    later.setVelocity({3, 0});
    later.setAngularVelocity(90.0f);
    // The getter must return the stored value while the body is not in the world.
    EXPECT_EQ(later.velocity(), glm::vec2(3, 0));
    sleeper.SetActive(true);
    Step();
    EXPECT_NEAR(sleeper.transform().position().x, 3.0f * 0.02f, 1e-4f);
    EXPECT_NEAR(later.angularVelocity(), 90.0f, 0.2f);  // less its angular drag
    // Angles are in degrees here: 90 per second for 0.02 s is 1.8. The transform's z angle below
    // has to agree.
    EXPECT_NEAR(later.rotation(), 90.0f * 0.02f, 1e-2f);
    EXPECT_NEAR(sleeper.transform().eulerAngles().z, 90.0f * 0.02f, 1e-2f);
}

TEST_F(Physics2DTest, SceneDataBuildsBodiesCollidersAndJointsAndInstantiateCopiesThem) {
    auto built = BuildTemplate(nlohmann::json::parse(R"({
      "name": "swing", "position": [0, 5, 0], "active": false,
      "components": [
        {"type": "VantaEngine.BoxCollider2D", "fields": {"size": [2, 0.5]}},
        {"type": "VantaEngine.Rigidbody2D", "fields": {"bodyType": 1, "mass": 3}}],
      "children": [{"name": "seat", "position": [0, -2, 0], "components": [
        {"type": "VantaEngine.PolygonCollider2D",
         "fields": {"points": [[-0.5, 0], [0.5, 0], [0, 0.5]], "isTrigger": true, "offset": [0, -0.25]}},
        {"type": "VantaEngine.Rigidbody2D", "fields": {"mass": 0.5, "gravityScale": 2}},
        {"type": "VantaEngine.DistanceJoint2D", "fields": {"connectedBody": "", "breakForce": 500}}]}]
    })"));
    // The error text is printed on failure, and the test stops before it reads the roots.
    ASSERT_TRUE(built) << built.error;
    auto& original = *built.roots.front();
    auto* seat = original.transform().Find("seat");
    ASSERT_NE(seat, nullptr);
    auto* shape = seat->gameObject().GetComponent<PolygonCollider2D>();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->points, (std::vector<glm::vec2>{{-0.5f, 0}, {0.5f, 0}, {0, 0.5f}}));
    EXPECT_EQ(shape->offset, glm::vec2(0, -0.25f));
    // The joint on the seat is expected to be connected to the body of its parent.
    EXPECT_EQ(seat->gameObject().GetComponent<DistanceJoint2D>()->connectedBody(), original.GetComponent<Rigidbody2D>());

    auto& copy = Instantiate(original);
    copy.SetActive(true);
    // The copy is already active when it moves, so its colliders, bodies and joint must follow to
    // x = 20.
    copy.transform().setPosition({20, 5, 0});
    auto* copyBody = copy.GetComponent<Rigidbody2D>();
    ASSERT_NE(copyBody, nullptr);
    EXPECT_FLOAT_EQ(copyBody->mass(), 3.0f);
    // The template gives the body type as the number 1, and it has to arrive as Kinematic.
    EXPECT_EQ(copyBody->bodyType(), RigidbodyType2D::Kinematic);
    EXPECT_EQ(copy.GetComponent<BoxCollider2D>()->size, glm::vec2(2, 0.5f));
    auto* copySeat = copy.transform().GetChild(0);
    ASSERT_NE(copySeat, nullptr);
    auto* copyShape = copySeat->gameObject().GetComponent<PolygonCollider2D>();
    ASSERT_NE(copyShape, nullptr);
    EXPECT_EQ(copyShape->points, shape->points);
    EXPECT_EQ(copyShape->offset, shape->offset);
    EXPECT_TRUE(copyShape->isTrigger);
    EXPECT_FLOAT_EQ(copySeat->gameObject().GetComponent<Rigidbody2D>()->gravityScale(), 2.0f);
    auto* copyRope = copySeat->gameObject().GetComponent<DistanceJoint2D>();
    ASSERT_NE(copyRope, nullptr);
    EXPECT_FLOAT_EQ(copyRope->breakForce, 500.0f);
    // The copied joint must hold to the copied swing. A link to the original's body would tie it
    // to an inactive object 20 units away.
    EXPECT_EQ(copyRope->connectedBody(), copyBody);

    // Coming from above at x = 20, the ray meets the copied box at y = 5.25 before it gets down to
    // the seat.
    RaycastHit2D hit = Physics2D::Raycast({20, 20}, {0, -1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider.get(), copy.GetComponent<BoxCollider2D>());
    EXPECT_EQ(hit.rigidbody.get(), copyBody);
    // The seat hangs on its rope below the copied swing instead of falling away.
    StepSeconds(2.0);
    EXPECT_NEAR(copySeat->position().x, 20.0f, 0.05f);
    // The rope keeps its length of 2, so the seat hangs at 5 - 2 = 3. Its own collider is a
    // trigger and holds nothing up.
    EXPECT_NEAR(copySeat->position().y, 3.0f, 0.1f);
    // Activating and moving the copy must leave the template as it was.
    EXPECT_FALSE(original.activeSelf());
}

}  // namespace
}  // namespace vanta::test
