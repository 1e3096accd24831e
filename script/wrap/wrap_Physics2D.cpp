// 2D physics for Lua: VantaEngine.Physics2D (queries, gravity, layer constants), ForceMode2D,
// RigidbodyType2D, RaycastHit2D, ContactPoint2D, Collision2D and the 2D collider, body and joint
// classes. Hits, contacts and collisions are value copies; a query that finds nothing gives nil.
#include <memory>
#include <optional>

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/RegisterPhysics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {

// Empty types that give ClassBuilder a separate registration for each set of enum constants;
// neither is instantiated here.
struct ForceMode2DTag {};
struct RigidbodyType2DTag {};

using HitPtr = std::shared_ptr<RaycastHit2D>;
using ContactPtr = std::shared_ptr<ContactPoint2D>;

// A missing or nil distance means an unlimited ray, which lets a script pass nil here and still
// give a mask.
float DistanceArg(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? Physics2D::kInfinity : Stack<float>::Get(L, index);
}
// One default serves all the queries in this binding, overlaps included. The 3D overlaps default
// to all layers instead, so a script moved from 3D to 2D may need to pass AllLayers itself. A mask
// of 0 is used as given.
std::int32_t MaskArg(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? Physics2D::kDefaultRaycastLayers : Stack<std::int32_t>::Get(L, index);
}
// Shared ending of the overlap queries that answer a single collider. It turns a null pointer into
// an explicit nil and returns the result count, so callers can return its value directly.
int PushFound(lua_State* L, Collider2D* found) {
    if (found) Stack<Collider2D*>::Push(L, found);
    else lua_pushnil(L);
    return 1;
}

}  // namespace

void wrap_Physics2D(LuaState& state) {
    RegisterPhysics2DComponents();

    // Only two modes exist here, against four for 3D bodies, so scripts cannot use VelocityChange
    // or Acceleration on a 2D body.
    ClassBuilder<ForceMode2DTag>(state, "VantaEngine.ForceMode2D")
        .Constant("Force", static_cast<int>(ForceMode2D::Force))
        .Constant("Impulse", static_cast<int>(ForceMode2D::Impulse));
    // The values come from the C++ enum, so they stay in step with what Rigidbody2D's bodyType
    // uses.
    ClassBuilder<RigidbodyType2DTag>(state, "VantaEngine.RigidbodyType2D")
        .Constant("Dynamic", static_cast<int>(RigidbodyType2D::Dynamic))
        .Constant("Kinematic", static_cast<int>(RigidbodyType2D::Kinematic))
        .Constant("Static", static_cast<int>(RigidbodyType2D::Static));

    // All getters, so a hit is read-only for scripts. The collider, rigidbody and transform are
    // looked up through the hit's handles on each read, while the numbers and vectors are those
    // stored by the query.
    ClassBuilder<RaycastHit2D>(state, "VantaEngine.RaycastHit2D")
        .Property("point", [](RaycastHit2D& h) { return h.point; })
        .Property("normal", [](RaycastHit2D& h) { return h.normal; })
        .Property("distance", [](RaycastHit2D& h) { return h.distance; })
        .Property("fraction", [](RaycastHit2D& h) { return h.fraction; })
        .Property("collider", [](RaycastHit2D& h) { return h.collider.get(); })
        .Property("rigidbody", [](RaycastHit2D& h) { return h.rigidbody.get(); })
        .Property("transform", [](RaycastHit2D& h) { return h.transform.get(); });

    ClassBuilder<ContactPoint2D>(state, "VantaEngine.ContactPoint2D")
        .Property("point", [](ContactPoint2D& c) { return c.point; })
        .Property("normal", [](ContactPoint2D& c) { return c.normal; })
        .Property("separation", [](ContactPoint2D& c) { return c.separation; });

    // Exposes both sides of the contact: collider and rigidbody for one, otherCollider and
    // otherRigidbody for the other. Unlike the 3D Collision, it also offers a normal for the
    // collision as a whole.
    ClassBuilder<Collision2D>(state, "VantaEngine.Collision2D")
        .Property("collider", [](Collision2D& c) { return c.collider.get(); })
        .Property("otherCollider", [](Collision2D& c) { return c.otherCollider.get(); })
        .Property("rigidbody", [](Collision2D& c) { return c.rigidbody.get(); })
        .Property("otherRigidbody", [](Collision2D& c) { return c.otherRigidbody.get(); })
        .Property("transform", [](Collision2D& c) { return c.transform(); })
        .Property("gameObject", [](Collision2D& c) { return c.gameObject(); })
        .Property("relativeVelocity", [](Collision2D& c) { return c.relativeVelocity; })
        .Property("normal", [](Collision2D& c) { return c.normal(); })
        .Property("contactCount", [](Collision2D& c) { return static_cast<int>(c.contacts.size()); })
        // A Lua array of ContactPoint2D copies.
        .Property("contacts",
                  [](Collision2D& c) {
                      // Builds new shared copies on each read, so the list outlives the collision.
                      // A script that loops over contacts should read the property once and keep
                      // the result.
                      std::vector<ContactPtr> out;
                      out.reserve(c.contacts.size());
                      for (const ContactPoint2D& contact : c.contacts) out.push_back(std::make_shared<ContactPoint2D>(contact));
                      return out;
                  })
        // (index from 0) -> point, normal, separation
        .Method("GetContact", [](lua_State* L) {
            // Answers three plain values instead of a ContactPoint2D object, which spares a shared
            // allocation per call. The 3D GetContact returns an object, so the two are not
            // interchangeable in scripts.
            Collision2D& self = Stack<Collision2D>::Get(L, 1);
            int index = Stack<int>::Get(L, 2);
            // Checked while the index is still signed, so -1 is rejected rather than wrapping to a
            // huge number. With one contact only 0 passes, and it names the same point as
            // contacts[1].
            if (index < 0 || index >= static_cast<int>(self.contacts.size())) {
                throw ScriptError("Collision2D.GetContact: index out of range");
            }
            // A reference is enough, because the values are pushed before the function returns.
            const ContactPoint2D& contact = self.contacts[static_cast<std::size_t>(index)];
            Stack<glm::vec2>::Push(L, contact.point);
            Stack<glm::vec2>::Push(L, contact.normal);
            lua_pushnumber(L, contact.separation);
            // Must match the number of pushes above; Lua receives them in push order.
            return 3;
        });

    // Registered for statics and constants only. Gravity is a two-component vector here and is
    // assigned through Physics2D::setGravity.
    ClassBuilder<Physics2D>(state, "VantaEngine.Physics2D")
        .Constant("IgnoreRaycastLayer", Physics2D::kIgnoreRaycastLayer)
        .Constant("DefaultRaycastLayers", Physics2D::kDefaultRaycastLayers)
        .Constant("AllLayers", Physics2D::kAllLayers)
        .StaticProperty("gravity", [] { return Physics2D::gravity(); }, [](const glm::vec2& g) { Physics2D::setGravity(g); })
        // (origin, direction, distance?, layerMask?) -> RaycastHit2D or nil
        .Static("Raycast",
                [](lua_State* L) {
                    // Each argument is read from a fixed stack position, so the order in which C++
                    // evaluates them does not matter.
                    RaycastHit2D hit = Physics2D::Raycast(Stack<glm::vec2>::Get(L, 1), Stack<glm::vec2>::Get(L, 2),
                                                          DistanceArg(L, 3), MaskArg(L, 4));
                    // The hit itself converts to true or false. Only one value is returned, hit or
                    // nil, whereas the 3D Raycast puts a found flag first. Moving is fine since
                    // the local hit is not used again.
                    if (hit) Stack<HitPtr>::Push(L, std::make_shared<RaycastHit2D>(std::move(hit)));
                    else lua_pushnil(L);
                    return 1;
                })
        .Static("RaycastAll",
                [](lua_State* L) {
                    std::vector<HitPtr> out;
                    // The hits are moved, not copied, into shared objects, and the order of the
                    // query is kept. The loop keeps the query's result alive until it ends.
                    for (auto& hit : Physics2D::RaycastAll(Stack<glm::vec2>::Get(L, 1), Stack<glm::vec2>::Get(L, 2),
                                                           DistanceArg(L, 3), MaskArg(L, 4))) {
                        out.push_back(std::make_shared<RaycastHit2D>(std::move(hit)));
                    }
                    Stack<std::vector<HitPtr>>::Push(L, out);
                    return 1;
                })
        // (point, layerMask?) -> Collider2D or nil
        .Static("OverlapPoint",
                [](lua_State* L) { return PushFound(L, Physics2D::OverlapPoint(Stack<glm::vec2>::Get(L, 1), MaskArg(L, 2))); })
        .Static("OverlapPointAll",
                [](lua_State* L) {
                    // Passes the whole vector on without the nil step of PushFound, so this form
                    // does not share the single-result convention. The entries are the live
                    // colliders, not copies.
                    Stack<std::vector<Collider2D*>>::Push(L, Physics2D::OverlapPointAll(Stack<glm::vec2>::Get(L, 1), MaskArg(L, 2)));
                    return 1;
                })
        // (center, radius, layerMask?) -> Collider2D or nil
        .Static("OverlapCircle",
                [](lua_State* L) {
                    // Center and radius are required; only the mask may be left out.
                    return PushFound(L, Physics2D::OverlapCircle(Stack<glm::vec2>::Get(L, 1), Stack<float>::Get(L, 2), MaskArg(L, 3)));
                })
        .Static("OverlapCircleAll",
                [](lua_State* L) {
                    // Takes the same arguments and default mask as OverlapCircle, so a script can
                    // switch between the two by changing only how it handles the result.
                    Stack<std::vector<Collider2D*>>::Push(
                        L, Physics2D::OverlapCircleAll(Stack<glm::vec2>::Get(L, 1), Stack<float>::Get(L, 2), MaskArg(L, 3)));
                    return 1;
                })
        // (center, size, angle, layerMask?) -> Collider2D or nil
        .Static("OverlapBox",
                [](lua_State* L) {
                    // The angle is a single number and is read without a nil check, unlike the
                    // optional orientation of the 3D OverlapBox. Scripts pass 0 for an unrotated
                    // box, and the mask is always fourth.
                    return PushFound(L, Physics2D::OverlapBox(Stack<glm::vec2>::Get(L, 1), Stack<glm::vec2>::Get(L, 2),
                                                              Stack<float>::Get(L, 3), MaskArg(L, 4)));
                })
        .Static("OverlapBoxAll",
                [](lua_State* L) {
                    // The argument positions must stay equal to those of OverlapBox, angle
                    // included.
                    Stack<std::vector<Collider2D*>>::Push(
                        L, Physics2D::OverlapBoxAll(Stack<glm::vec2>::Get(L, 1), Stack<glm::vec2>::Get(L, 2),
                                                    Stack<float>::Get(L, 3), MaskArg(L, 4)));
                    return 1;
                })
        .Static("SyncTransforms", [] { Physics2D::SyncTransforms(); });

    // This OverlapPoint is called on one collider, while the static Physics2D.OverlapPoint
    // searches the scene and gives back a collider or nil.
    ClassBuilder<Collider2D>(state, "VantaEngine.Collider2D")
        .Base<Behaviour>()
        .Property("attachedRigidbody", &Collider2D::attachedRigidbody)
        .Method("OverlapPoint", &Collider2D::OverlapPoint);
    // The box and circle add no members of their own, so scripts reach only what Collider2D and
    // its bases offer; their shape cannot be changed from Lua through this binding.
    ClassBuilder<BoxCollider2D>(state, "VantaEngine.BoxCollider2D").Base<Collider2D>();
    ClassBuilder<CircleCollider2D>(state, "VantaEngine.CircleCollider2D").Base<Collider2D>();
    // An array of Vector2 both ways (the generic setting conversion knows single vectors only).
    ClassBuilder<PolygonCollider2D>(state, "VantaEngine.PolygonCollider2D")
        .Base<Collider2D>()
        .Property("points", [](PolygonCollider2D& c) { return c.points; },
                  [](PolygonCollider2D& c, const std::vector<glm::vec2>& points) { c.points = points; });

    // Every property has a setter behind it, so an assignment from Lua runs the body's own code
    // instead of just storing a value. Both bodyType and isKinematic are exposed, each with its
    // own getter and setter.
    ClassBuilder<Rigidbody2D>(state, "VantaEngine.Rigidbody2D")
        .Base<Behaviour>()
        .Property("bodyType", &Rigidbody2D::bodyType, &Rigidbody2D::setBodyType)
        .Property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::setIsKinematic)
        .Property("mass", &Rigidbody2D::mass, &Rigidbody2D::setMass)
        .Property("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::setGravityScale)
        .Property("drag", &Rigidbody2D::drag, &Rigidbody2D::setDrag)
        .Property("angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::setAngularDrag)
        .Property("freezeRotation", &Rigidbody2D::freezeRotation, &Rigidbody2D::setFreezeRotation)
        .Property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::setVelocity)
        .Property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::setAngularVelocity)
        .Property("position", &Rigidbody2D::position, &Rigidbody2D::setPosition)
        .Property("rotation", &Rigidbody2D::rotation, &Rigidbody2D::setRotation)
        .Method("MovePosition", &Rigidbody2D::MovePosition)
        .Method("MoveRotation", &Rigidbody2D::MoveRotation)
        .Method("AddForce", [](Rigidbody2D& self, const glm::vec2& force, std::optional<ForceMode2D> mode) {
            // Leaving out the mode means ForceMode2D::Force, so a single impulse has to be asked
            // for by name.
            self.AddForce(force, mode.value_or(ForceMode2D::Force));
        })
        .Method("AddTorque", [](Rigidbody2D& self, float torque, std::optional<ForceMode2D> mode) {
            // Torque is one number here, not a vector as in 3D, because a 2D body turns about a
            // single axis.
            self.AddTorque(torque, mode.value_or(ForceMode2D::Force));
        })
        .Method("IsSleeping", &Rigidbody2D::IsSleeping)
        .Method("WakeUp", &Rigidbody2D::WakeUp);

    // The reaction values are read-only results. Only connectedBody can be assigned, and it goes
    // through its setter.
    ClassBuilder<Joint2D>(state, "VantaEngine.Joint2D")
        .Base<Behaviour>()
        .Property("connectedBody", &Joint2D::connectedBody, &Joint2D::setConnectedBody)
        .Property("reactionForce", &Joint2D::reactionForce)
        .Property("reactionTorque", &Joint2D::reactionTorque)
        .Method("Rebuild", &Joint2D::Rebuild);
    // The two joint kinds add nothing to Joint2D, so from Lua they offer only the shared members,
    // including Rebuild.
    ClassBuilder<DistanceJoint2D>(state, "VantaEngine.DistanceJoint2D").Base<Joint2D>();
    ClassBuilder<HingeJoint2D>(state, "VantaEngine.HingeJoint2D").Base<Joint2D>();
}

}  // namespace vanta::script::wrap
