// Physics for Lua: VantaEngine.Physics (queries, gravity, layer constants), ForceMode, RaycastHit,
// Collision, ContactPoint, Bounds and the collider, body and joint classes. Hits, collisions,
// contacts and bounds are value copies.
#include <memory>
#include <optional>

#include "engine/physics/Collider.h"
#include "engine/math/Bounds.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {

// An empty type that gives ClassBuilder something to register the force constants under. No object
// of it is made here.
struct ForceModeTag {};

using HitPtr = std::shared_ptr<RaycastHit>;
using ContactPtr = std::shared_ptr<ContactPoint>;

// Copies each contact into its own shared object, in the same order. A script can therefore keep
// the list after the collision it came from is gone.
std::vector<ContactPtr> Contacts(const Collision& collision) {
    std::vector<ContactPtr> out;
    out.reserve(collision.contacts.size());
    for (auto& contact : collision.contacts) out.push_back(std::make_shared<ContactPoint>(contact));
    return out;
}

// Takes the vector by value so that each hit can be moved into its shared object. Order is kept,
// and an empty input gives an empty result.
std::vector<HitPtr> Shared(std::vector<RaycastHit> hits) {
    std::vector<HitPtr> out;
    out.reserve(hits.size());
    for (auto& hit : hits) out.push_back(std::make_shared<RaycastHit>(std::move(hit)));
    return out;
}

// A missing or nil distance means no limit. Treating nil like a missing argument lets a script
// skip the distance and still pass a mask after it.
float DistanceArg(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? Physics::kInfinity : Stack<float>::Get(L, index);
}
// The fallback is a parameter because the queries differ: raycasts pass the default raycast
// layers, overlaps pass all layers. A mask of 0 is not nil, so it is used as given.
std::int32_t MaskArg(lua_State* L, int index, std::int32_t fallback) {
    return lua_isnoneornil(L, index) ? fallback : Stack<std::int32_t>::Get(L, index);
}

}  // namespace

void wrap_Physics(LuaState& state) {
    RegisterPhysicsComponents();

    // The numbers are taken from the C++ enumerators, so the Lua constants follow the enum if its
    // values change.
    ClassBuilder<ForceModeTag>(state, "VantaEngine.ForceMode")
        .Constant("Force", static_cast<int>(ForceMode::Force))
        .Constant("Impulse", static_cast<int>(ForceMode::Impulse))
        .Constant("VelocityChange", static_cast<int>(ForceMode::VelocityChange))
        .Constant("Acceleration", static_cast<int>(ForceMode::Acceleration));

    // These properties have getters only, so a script cannot alter a hit. Point, normal and
    // distance are stored results, while collider, rigidbody and transform are resolved to engine
    // objects on each read.
    ClassBuilder<RaycastHit>(state, "VantaEngine.RaycastHit")
        .Property("point", [](RaycastHit& h) { return h.point; })
        .Property("normal", [](RaycastHit& h) { return h.normal; })
        .Property("distance", [](RaycastHit& h) { return h.distance; })
        .Property("collider", [](RaycastHit& h) { return h.collider.get(); })
        .Property("rigidbody", [](RaycastHit& h) { return h.rigidbody.get(); })
        .Property("transform", [](RaycastHit& h) { return h.transform.get(); });

    // The contact list is rebuilt with new copies on each read of contacts, so a loop should fetch
    // it once and keep it. Reading contactCount allocates nothing.
    ClassBuilder<Collision>(state, "VantaEngine.Collision")
        .Property("collider", [](Collision& c) { return c.collider.get(); })
        .Property("rigidbody", [](Collision& c) { return c.rigidbody.get(); })
        .Property("transform", [](Collision& c) { return c.transform(); })
        .Property("gameObject", [](Collision& c) { return c.gameObject(); })
        .Property("relativeVelocity", [](Collision& c) { return c.relativeVelocity; })
        .Property("contactCount", [](Collision& c) { return static_cast<int>(c.contacts.size()); })
        // A fresh list (from 1) of the contact points.
        .Property("contacts", [](Collision& c) { return Contacts(c); })
        // (index from 0) -> ContactPoint
        .Method("GetContact", [](Collision& self, int index) {
            // Indices start at 0 here but at 1 in the contacts list, so GetContact(0) matches
            // contacts[1]. With two contacts, 0 and 1 pass, while -1 and 2 raise an error naming
            // the index and the count. The test comes before the unsigned cast, which would turn
            // -1 into a huge index.
            if (index < 0 || index >= static_cast<int>(self.contacts.size())) {
                throw ScriptError("Collision.GetContact: index " + std::to_string(index) + " out of range (" +
                                  std::to_string(self.contacts.size()) + " contacts)");
            }
            // Each call makes a new copy that does not depend on the collision's lifetime.
            return std::make_shared<ContactPoint>(self.contacts[static_cast<std::size_t>(index)]);
        })
        .Method("GetContacts", [](Collision& self) { return Contacts(self); });

    ClassBuilder<ContactPoint>(state, "VantaEngine.ContactPoint")
        .Property("point", [](ContactPoint& c) { return c.point; })
        .Property("normal", [](ContactPoint& c) { return c.normal; })
        .Property("separation", [](ContactPoint& c) { return c.separation; });

    // Only center and size can be written; extents, min and max are asked of the box on each read.
    // Intersects takes another Bounds, not a collider.
    ClassBuilder<Bounds>(state, "VantaEngine.Bounds")
        .Field("center", &Bounds::center)
        .Field("size", &Bounds::size)
        .Property("extents", [](Bounds& b) { return b.extents(); })
        .Property("min", [](Bounds& b) { return b.min(); })
        .Property("max", [](Bounds& b) { return b.max(); })
        .Method("Contains", [](Bounds& b, const glm::vec3& point) { return b.Contains(point); })
        .Method("Intersects", [](Bounds& b, Bounds& other) { return b.Intersects(other); });

    // Registered for its static members and constants; no Physics object is handed to Lua.
    // Assigning gravity goes through Physics::setGravity rather than writing a variable.
    ClassBuilder<Physics>(state, "VantaEngine.Physics")
        .Constant("IgnoreRaycastLayer", Physics::kIgnoreRaycastLayer)
        .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
        .Constant("AllLayers", Physics::kAllLayers)
        .StaticProperty("gravity", [] { return Physics::gravity(); }, [](const glm::vec3& g) { Physics::setGravity(g); })
        // (origin, direction, maxDistance?, layerMask?) -> hit?, RaycastHit or nil
        .Static("Raycast",
                [](lua_State* L) {
                    Ray ray(Stack<glm::vec3>::Get(L, 1), Stack<glm::vec3>::Get(L, 2));
                    RaycastHit hit;
                    // The hit is filled in through the pointer and is used only if the call
                    // reports success. Raycast(origin, direction, nil, mask) searches without a
                    // distance limit but with the given layers.
                    bool found = Physics::Raycast(ray, &hit, DistanceArg(L, 3), MaskArg(L, 4, Physics::kDefaultRaycastLayers));
                    lua_pushboolean(L, found);
                    // Two values are returned on either outcome, so a script can always write
                    // "local found, hit = ..." and get nil for the hit on a miss.
                    if (found) Stack<HitPtr>::Push(L, std::make_shared<RaycastHit>(hit));
                    else lua_pushnil(L);
                    return 2;
                })
        .Static("RaycastAll",
                [](lua_State* L) {
                    Ray ray(Stack<glm::vec3>::Get(L, 1), Stack<glm::vec3>::Get(L, 2));
                    // Gives back the list alone, without the leading flag of Raycast. Distance and
                    // mask have the same defaults as there.
                    Stack<std::vector<HitPtr>>::Push(
                        L, Shared(Physics::RaycastAll(ray, DistanceArg(L, 3), MaskArg(L, 4, Physics::kDefaultRaycastLayers))));
                    return 1;
                })
        .Static("OverlapSphere",
                [](lua_State* L) {
                    // Pushes pointers to the colliders themselves, not copies, so changes made
                    // through the results affect the scene. The default mask covers all layers, so
                    // this can find colliders that a default raycast leaves out.
                    Stack<std::vector<Collider*>>::Push(
                        L, Physics::OverlapSphere(Stack<glm::vec3>::Get(L, 1), Stack<float>::Get(L, 2),
                                                  MaskArg(L, 3, Physics::kAllLayers)));
                    return 1;
                })
        .Static("OverlapBox",
                [](lua_State* L) {
                    // glm takes w first, so (1, 0, 0, 0) is the identity rotation and a box
                    // without an orientation stays aligned to the axes. Passing nil here still
                    // allows a mask in fourth place.
                    glm::quat orientation = lua_isnoneornil(L, 3) ? glm::quat(1, 0, 0, 0) : Stack<glm::quat>::Get(L, 3);
                    Stack<std::vector<Collider*>>::Push(
                        L, Physics::OverlapBox(Stack<glm::vec3>::Get(L, 1), Stack<glm::vec3>::Get(L, 2), orientation,
                                               MaskArg(L, 4, Physics::kAllLayers)));
                    return 1;
                })
        .Static("SyncTransforms", [] { Physics::SyncTransforms(); });

    // Reading bounds gives a new copy each time. Writing to that copy changes neither the collider
    // nor a copy read earlier.
    ClassBuilder<Collider>(state, "VantaEngine.Collider")
        .Base<Behaviour>()
        .Field("isTrigger", &Collider::isTrigger)
        .Property("attachedRigidbody", &Collider::attachedRigidbody)
        .Property("bounds", [](Collider& c) { return std::make_shared<Bounds>(c.bounds()); });
    // The shape values are bound as plain fields, so a write from Lua stores the member without
    // calling a setter. The other collider shapes below work the same way.
    ClassBuilder<BoxCollider>(state, "VantaEngine.BoxCollider")
        .Base<Collider>()
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    ClassBuilder<SphereCollider>(state, "VantaEngine.SphereCollider")
        .Base<Collider>()
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius);
    ClassBuilder<CapsuleCollider>(state, "VantaEngine.CapsuleCollider")
        .Base<Collider>()
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    ClassBuilder<MeshCollider>(state, "VantaEngine.MeshCollider").Base<Collider>().Field("convex", &MeshCollider::convex);

    // State goes through getter and setter pairs instead of fields, so each assignment from Lua
    // runs the body's own setter. Keep that form for new properties whose change the body has to
    // act on.
    ClassBuilder<Rigidbody>(state, "VantaEngine.Rigidbody")
        .Base<Behaviour>()
        .Property("mass", &Rigidbody::mass, &Rigidbody::setMass)
        .Property("drag", &Rigidbody::drag, &Rigidbody::setDrag)
        .Property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag)
        .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity)
        .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic)
        .Property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity)
        .Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity)
        .Property("position", &Rigidbody::position, &Rigidbody::setPosition)
        .Property("rotation", &Rigidbody::rotation, &Rigidbody::setRotation)
        .Method("MovePosition", &Rigidbody::MovePosition)
        .Method("MoveRotation", &Rigidbody::MoveRotation)
        .Method("AddForce", [](Rigidbody& self, const glm::vec3& force, std::optional<ForceMode> mode) {
            // Without a mode the push counts as ForceMode::Force, so AddForce(v) equals
            // AddForce(v, ForceMode.Force).
            self.AddForce(force, mode.value_or(ForceMode::Force));
        })
        .Method("AddRelativeForce", [](Rigidbody& self, const glm::vec3& force, std::optional<ForceMode> mode) {
            self.AddRelativeForce(force, mode.value_or(ForceMode::Force));
        })
        .Method("AddTorque", [](Rigidbody& self, const glm::vec3& torque, std::optional<ForceMode> mode) {
            // Uses the same default mode as the two force methods; keep the three alike.
            self.AddTorque(torque, mode.value_or(ForceMode::Force));
        })
        .Method("IsSleeping", &Rigidbody::IsSleeping)
        .Method("WakeUp", &Rigidbody::WakeUp);

    // Anchors and the spring's settings take effect when the joint is next built (Rebuild);
    // breakForce at the next step.
    ClassBuilder<Joint>(state, "VantaEngine.Joint")
        .Base<Behaviour>()
        .Property("connectedBody", &Joint::connectedBody, &Joint::setConnectedBody)
        .Field("anchor", &Joint::anchor)
        .Field("connectedAnchor", &Joint::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor)
        .Field("breakForce", &Joint::breakForce)
        .Method("Rebuild", &Joint::Rebuild);
    // Both settings are plain fields, so writing them runs no code by itself. Rebuild is inherited
    // from Joint and can be called on the spring joint directly.
    ClassBuilder<SpringJoint>(state, "VantaEngine.SpringJoint")
        .Base<Joint>()
        .Field("spring", &SpringJoint::spring)
        .Field("damper", &SpringJoint::damper);
}

}  // namespace vanta::script::wrap
