/*
 * Describes the 2D colliders, bodies and joints to the component registry, tying a type name to
 * each class and setting names to its members or to getter and setter pairs. Shared settings are
 * listed once, on the collider and joint bases, which are registered ahead of the types that
 * extend them. A process-wide flag makes repeat calls return at once.
 */
#include "engine/physics2d/RegisterPhysics2D.h"

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/ComponentRegistry.h"

namespace vanta {

void RegisterPhysics2DComponents() {
    static bool done = false;
    if (done) return;
    // Set before the first registration, so a call made while registration is still running
    // returns at once too.
    done = true;
    ComponentRegistry::Register<Collider2D>("VantaEngine.Collider2D")
        .Field("isTrigger", &Collider2D::isTrigger)
        .Field("offset", &Collider2D::offset);
    ComponentRegistry::Register<BoxCollider2D>("VantaEngine.BoxCollider2D")
        .Extends<Collider2D>()
        .Field("size", &BoxCollider2D::size);
    ComponentRegistry::Register<CircleCollider2D>("VantaEngine.CircleCollider2D")
        .Extends<Collider2D>()
        .Field("radius", &CircleCollider2D::radius);
    ComponentRegistry::Register<PolygonCollider2D>("VantaEngine.PolygonCollider2D")
        .Extends<Collider2D>()
        .Field("points", &PolygonCollider2D::points);
    // The body's state is private, so its settings go through accessors rather than member
    // pointers. Velocity and pending moves are left out: they are motion, not settings.
    ComponentRegistry::Register<Rigidbody2D>("VantaEngine.Rigidbody2D")
        .Accessor("bodyType", &Rigidbody2D::bodyType, &Rigidbody2D::setBodyType)
        .Accessor("mass", &Rigidbody2D::mass, &Rigidbody2D::setMass)
        .Accessor("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::setGravityScale)
        .Accessor("drag", &Rigidbody2D::drag, &Rigidbody2D::setDrag)
        .Accessor("angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::setAngularDrag)
        .Accessor("freezeRotation", &Rigidbody2D::freezeRotation, &Rigidbody2D::setFreezeRotation);
    // The connected body is written through its setter, while the other joint settings go straight
    // to the members.
    ComponentRegistry::Register<Joint2D>("VantaEngine.Joint2D")
        .Accessor("connectedBody", &Joint2D::connectedBody, &Joint2D::setConnectedBody)
        .Field("anchor", &Joint2D::anchor)
        .Field("connectedAnchor", &Joint2D::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &Joint2D::autoConfigureConnectedAnchor)
        .Field("enableCollision", &Joint2D::enableCollision)
        .Field("breakForce", &Joint2D::breakForce)
        .Field("breakTorque", &Joint2D::breakTorque);
    ComponentRegistry::Register<DistanceJoint2D>("VantaEngine.DistanceJoint2D")
        .Extends<Joint2D>()
        .Field("distance", &DistanceJoint2D::distance)
        .Field("autoConfigureDistance", &DistanceJoint2D::autoConfigureDistance)
        .Field("maxDistanceOnly", &DistanceJoint2D::maxDistanceOnly);
    ComponentRegistry::Register<HingeJoint2D>("VantaEngine.HingeJoint2D")
        .Extends<Joint2D>()
        .Field("useLimits", &HingeJoint2D::useLimits)
        .Field("lowerAngle", &HingeJoint2D::lowerAngle)
        .Field("upperAngle", &HingeJoint2D::upperAngle);
}

}  // namespace vanta
