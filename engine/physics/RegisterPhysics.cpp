/*
 * Describes each physics component to the ComponentRegistry under a fixed name, with the settings
 * that can be read and written by name. The shared collider and joint settings are declared once
 * on Collider and Joint, and the concrete types pull them in through Extends. Settings whose
 * change the world must hear about are bound to their setters, the others directly to the member.
 * A flag makes repeated calls return at once.
 */
#include "engine/physics/RegisterPhysics.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"

namespace vanta {

void RegisterPhysicsComponents() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a call made while they run returns too.
    done = true;
    ComponentRegistry::Register<Collider>("VantaEngine.Collider").Field("isTrigger", &Collider::isTrigger);
    ComponentRegistry::Register<BoxCollider>("VantaEngine.BoxCollider")
        .Extends<Collider>()
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    ComponentRegistry::Register<SphereCollider>("VantaEngine.SphereCollider")
        .Extends<Collider>()
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius);
    ComponentRegistry::Register<CapsuleCollider>("VantaEngine.CapsuleCollider")
        .Extends<Collider>()
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    // The mesh is bound as an asset reference, with BuiltInMesh as the fallback source for it.
    ComponentRegistry::Register<MeshCollider>("VantaEngine.MeshCollider")
        .Extends<Collider>()
        .Property(AssetField("sharedMesh", &MeshCollider::sharedMesh, "mesh", AssetFallback<Mesh>(BuiltInMesh)))
        .Field("convex", &MeshCollider::convex);
    // Bound through the setters, so a loaded value takes the same path as one set by code: a mass
    // of 0 is raised to the small minimum and the world is notified.
    ComponentRegistry::Register<Rigidbody>("VantaEngine.Rigidbody")
        .Accessor("mass", &Rigidbody::mass, &Rigidbody::setMass)
        .Accessor("drag", &Rigidbody::drag, &Rigidbody::setDrag)
        .Accessor("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag)
        .Accessor("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity)
        .Accessor("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic);
    // Assigning connectedBody notifies the world through its setter; the plain fields below are
    // written without a notification.
    ComponentRegistry::Register<Joint>("VantaEngine.Joint")
        .Accessor("connectedBody", &Joint::connectedBody, &Joint::setConnectedBody)
        .Field("anchor", &Joint::anchor)
        .Field("connectedAnchor", &Joint::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor)
        .Field("breakForce", &Joint::breakForce);
    ComponentRegistry::Register<SpringJoint>("VantaEngine.SpringJoint")
        .Extends<Joint>()
        .Field("spring", &SpringJoint::spring)
        .Field("damper", &SpringJoint::damper);
}

}  // namespace vanta
