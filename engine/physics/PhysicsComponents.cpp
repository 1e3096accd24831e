// The component side of colliders, bodies and joints: settings live here, the world mirrors them.
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

// ---- Physics

glm::vec3 Physics::gravity() { return physics::Gravity(); }
// The value goes straight to the world layer and is kept there, so gravity() reads it back from
// the same place.
void Physics::setGravity(const glm::vec3& gravity) { physics::SetGravity(gravity); }

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, std::int32_t layerMask) {
    return physics::Raycast(ray, hit, maxDistance, layerMask);
}
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, std::int32_t layerMask) {
    return physics::RaycastAll(ray, maxDistance, layerMask);
}
std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, std::int32_t layerMask) {
    return physics::OverlapSphere(center, radius, layerMask);
}
std::vector<Collider*> Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::quat& orientation, std::int32_t layerMask) {
    return physics::OverlapBox(center, halfExtents, orientation, layerMask);
}
void Physics::SyncTransforms() { physics::Sync(); }

// ---- Collision

Transform* Collision::transform() const {
    // The body is asked first because a collider may sit on a child object below the body that
    // carries it.
    if (Rigidbody* body = rigidbody.get()) return &body->transform();
    if (Collider* other = collider.get()) return &other->transform();
    return nullptr;
}

// Goes through transform(), so both accessors name the same object; null when neither the body nor
// the collider can be reached any more.
SceneObject* Collision::gameObject() const {
    Transform* t = transform();
    return t ? &t->gameObject() : nullptr;
}

// ---- Colliders

Collider::~Collider() {
    // The derived collider is already gone when this destructor runs, so nothing reached from here
    // may call shape(), which is pure virtual at this level.
    if (!destroyed_) physics::RemoveCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object and climbs. A body that is not active and enabled is
    // passed over, so with a disabled body on the parent and an enabled one on the grandparent the
    // grandparent's is returned.
    for (Transform* node = &transform(); node; node = node->parent()) {
        if (auto* body = node->gameObject().GetComponent<Rigidbody>()) {
            if (body->isActiveAndEnabled()) return body;
        }
    }
    return nullptr;
}

void Collider::OnEnable() { physics::AddCollider(*this); }

Bounds Collider::bounds() const {
    // Left without values on purpose: they are read after ColliderAabb has returned true.
    glm::vec3 low, high;
    if (!physics::ColliderAabb(*this, low, high)) return Bounds();
    return Bounds::FromMinMax(low, high);
}
void Collider::OnDisable() { physics::RemoveCollider(*this); }

ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center;
    s.size = size;
    return s;
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    // The mesh is noted as a bare address that owns nothing. Together with the data version it
    // lets a comparison of two shapes notice both a swapped mesh and one edited in place.
    s.mesh = sharedMesh.get();
    s.meshVersion = sharedMesh ? sharedMesh->dataVersion() : 0;
    s.convex = convex;
    return s;
}

// Copies the vertices and indices into `out`, so the result does not depend on the mesh
// afterwards.
bool MeshCollider::Triangles(MeshTriangles& out) const {
    // An empty mesh has nothing to read (and its readers are not asked).
    if (!sharedMesh || sharedMesh->vertexCount() == 0) return false;
    out.vertices = sharedMesh->vertices();
    out.indices = sharedMesh->triangles();
    // One triangle takes three indices, so a mesh with vertices but fewer indices than that counts
    // as having no triangles.
    return !out.vertices.empty() && out.indices.size() >= 3;
}

// The mesh is adopted before the base class registers the collider, so shape() already names it by
// then. An adopted mesh stays: enabling again later does not look at the MeshFilter, because
// sharedMesh is set.
void MeshCollider::OnEnable() {
    if (!sharedMesh) {
        if (auto* filter = GetComponent<MeshFilter>()) sharedMesh = filter->sharedMesh;
    }
    Collider::OnEnable();
}

// ---- Rigidbody

Rigidbody::~Rigidbody() {
    if (!destroyed_) physics::RemoveBody(*this);
}

void Rigidbody::OnEnable() { physics::AddBody(*this); }
void Rigidbody::OnDisable() { physics::RemoveBody(*this); }

void Rigidbody::setMass(float mass) {
    // Zero, negative and NaN masses all fail the comparison and become a tiny positive mass.
    state_.mass = mass > 0.0f ? mass : 1e-7f;
    physics::BodySettingsChanged(*this);
}
void Rigidbody::setDrag(float drag) {
    state_.drag = drag;
    physics::BodySettingsChanged(*this);
}
void Rigidbody::setAngularDrag(float drag) {
    state_.angularDrag = drag;
    physics::BodySettingsChanged(*this);
}
void Rigidbody::setUseGravity(bool use) {
    // An unchanged value returns before the world is told. The mass and drag setters have no such
    // test and notify on each call.
    if (state_.useGravity == use) return;
    state_.useGravity = use;
    physics::BodySettingsChanged(*this);
}
void Rigidbody::setIsKinematic(bool kinematic) {
    if (state_.isKinematic == kinematic) return;
    state_.isKinematic = kinematic;
    physics::BodySettingsChanged(*this);
}

// The world hands out both velocities together, so both locals are needed though one is returned.
// When the world has no answer the stored value serves.
glm::vec3 Rigidbody::velocity() const {
    glm::vec3 linear, angular;
    return physics::GetVelocity(*this, linear, angular) ? linear : state_.velocity;
}
void Rigidbody::setVelocity(const glm::vec3& velocity) {
    // Stored first, so a body outside the world still has the value when it enters.
    state_.velocity = velocity;
    physics::SetVelocity(*this, &velocity, nullptr);
}
glm::vec3 Rigidbody::angularVelocity() const {
    glm::vec3 linear, angular;
    return physics::GetVelocity(*this, linear, angular) ? angular : state_.angularVelocity;
}
void Rigidbody::setAngularVelocity(const glm::vec3& velocity) {
    state_.angularVelocity = velocity;
    physics::SetVelocity(*this, nullptr, &velocity);
}

glm::vec3 Rigidbody::position() const {
    glm::vec3 p;
    glm::quat q;
    return physics::GetPose(*this, p, q) ? p : transform().position();
}
void Rigidbody::setPosition(const glm::vec3& position) {
    // Transform and world body get the same pose in one call, so neither has to catch up with the
    // other. The half that is not being set is taken from the transform.
    transform().setPosition(position);
    physics::SetPose(*this, position, transform().rotation());
}
glm::quat Rigidbody::rotation() const {
    glm::vec3 p;
    glm::quat q;
    return physics::GetPose(*this, p, q) ? q : transform().rotation();
}
void Rigidbody::setRotation(const glm::quat& rotation) {
    transform().setRotation(rotation);
    physics::SetPose(*this, transform().position(), rotation);
}

// Just recorded: a second call before the next step replaces the first.
void Rigidbody::MovePosition(const glm::vec3& position) { state_.movePosition = position; }
void Rigidbody::MoveRotation(const glm::quat& rotation) { state_.moveRotation = glm::normalize(rotation); }

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) { physics::ApplyForce(*this, force, mode, false); }
void Rigidbody::AddRelativeForce(const glm::vec3& force, ForceMode mode) {
    // Turns the force from the body's axes into world axes. With the body turned 90 degrees about
    // y, a force of (0, 0, 1) is applied as (1, 0, 0).
    physics::ApplyForce(*this, rotation() * force, mode, false);
}
void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) { physics::ApplyForce(*this, torque, mode, true); }
bool Rigidbody::IsSleeping() const { return physics::IsSleeping(*this); }
void Rigidbody::WakeUp() { physics::WakeUp(*this); }

// ---- Joints

Joint::~Joint() {
    if (!destroyed_) physics::RemoveJoint(*this);
}

void Joint::OnEnable() { physics::AddJoint(*this); }
void Joint::OnDisable() { physics::RemoveJoint(*this); }

void Joint::setConnectedBody(Rigidbody* body) {
    // Assigned before the world is told, so a rebuild reads the new body.
    connectedBody_ = body;
    physics::JointChanged(*this);
}

void Joint::Rebuild() { physics::JointChanged(*this); }

}  // namespace vanta
