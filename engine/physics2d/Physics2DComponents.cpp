// The component side of 2D colliders, bodies and joints: settings live here, the world mirrors them.
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

namespace {
// The body's own turn about z, in degrees.
float AngleOf(const Transform& t) { return glm::degrees(physics2d::PlaneAngleOf(t)); }
// Drops z, so callers that write a position back have to supply z themselves, as setPosition does.
glm::vec2 PlaneOf(const glm::vec3& v) { return {v.x, v.y}; }
}  // namespace

// ---- Physics2D

glm::vec2 Physics2D::gravity() { return physics2d::Gravity(); }
void Physics2D::setGravity(const glm::vec2& gravity) { physics2d::SetGravity(gravity); }

RaycastHit2D Physics2D::Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                std::int32_t layerMask) {
    auto hits = physics2d::Raycast(origin, direction, distance, layerMask, false);
    // An empty result becomes a default RaycastHit2D, whose null collider makes it test false.
    // Otherwise the front element is taken as the nearest hit, which relies on the order in which
    // the world returns its hits.
    return hits.empty() ? RaycastHit2D{} : hits.front();
}
std::vector<RaycastHit2D> Physics2D::RaycastAll(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                                std::int32_t layerMask) {
    return physics2d::Raycast(origin, direction, distance, layerMask, true);
}

namespace {
// Turns the list form of an overlap into the single form: an empty list gives nullptr, so callers
// must check the result before using it.
Collider2D* First(std::vector<Collider2D*> found) { return found.empty() ? nullptr : found.front(); }
}  // namespace

Collider2D* Physics2D::OverlapPoint(const glm::vec2& point, std::int32_t layerMask) {
    return First(physics2d::Overlap(physics2d::Probe::Point, point, {}, 0.0f, layerMask, false));
}
std::vector<Collider2D*> Physics2D::OverlapPointAll(const glm::vec2& point, std::int32_t layerMask) {
    return physics2d::Overlap(physics2d::Probe::Point, point, {}, 0.0f, layerMask, true);
}
Collider2D* Physics2D::OverlapCircle(const glm::vec2& center, float radius, std::int32_t layerMask) {
    // The probe's size argument carries the radius itself in both components, not the diameter: a
    // radius of 2 is passed as {2, 2}. The box probe passes its full width and height in the same
    // argument.
    return First(physics2d::Overlap(physics2d::Probe::Circle, center, {radius, radius}, 0.0f, layerMask, false));
}
std::vector<Collider2D*> Physics2D::OverlapCircleAll(const glm::vec2& center, float radius, std::int32_t layerMask) {
    return physics2d::Overlap(physics2d::Probe::Circle, center, {radius, radius}, 0.0f, layerMask, true);
}
Collider2D* Physics2D::OverlapBox(const glm::vec2& center, const glm::vec2& size, float angle, std::int32_t layerMask) {
    return First(physics2d::Overlap(physics2d::Probe::Box, center, size, angle, layerMask, false));
}
std::vector<Collider2D*> Physics2D::OverlapBoxAll(const glm::vec2& center, const glm::vec2& size, float angle,
                                                  std::int32_t layerMask) {
    return physics2d::Overlap(physics2d::Probe::Box, center, size, angle, layerMask, true);
}
void Physics2D::SyncTransforms() { physics2d::Sync(); }

// ---- Collision2D

Transform* Collision2D::transform() const {
    // The body is asked before the collider, so a collider on a child object reports the transform
    // of the body that moves it. Both references can be null, and then there is no transform and
    // gameObject() returns nullptr too.
    if (Rigidbody2D* body = rigidbody.get()) return &body->transform();
    if (Collider2D* other = collider.get()) return &other->transform();
    return nullptr;
}

SceneObject* Collision2D::gameObject() const {
    Transform* t = transform();
    return t ? &t->gameObject() : nullptr;
}

// ---- Colliders

Collider2D::~Collider2D() {
    // Covers a collider deleted without destroyed_ being set. OnDisable makes the same call, so
    // RemoveCollider can run for a collider that has already been taken out.
    if (!destroyed_) physics2d::RemoveCollider(*this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // The walk starts at the collider's own object, and a disabled or inactive body does not end
    // it. With a disabled body on the parent and an enabled one on the grandparent, the
    // grandparent's body is returned.
    for (Transform* node = &transform(); node; node = node->parent()) {
        if (auto* body = node->gameObject().GetComponent<Rigidbody2D>()) {
            if (body->isActiveAndEnabled()) return body;
        }
    }
    return nullptr;
}

bool Collider2D::OverlapPoint(const glm::vec2& point) const { return physics2d::ColliderContains(*this, point); }

void Collider2D::OnEnable() { physics2d::AddCollider(*this); }
void Collider2D::OnDisable() { physics2d::RemoveCollider(*this); }

// Only the fields of this kind are filled in and the rest keep their defaults, so comparing two
// box shapes reacts to offset and size alone. The transform's scale is not applied here.
Collider2DShape BoxCollider2D::shape() const {
    Collider2DShape s;
    s.kind = Collider2DShape::Kind::Box;
    s.offset = offset;
    s.size = size;
    return s;
}

Collider2DShape CircleCollider2D::shape() const {
    Collider2DShape s;
    s.kind = Collider2DShape::Kind::Circle;
    s.offset = offset;
    s.radius = radius;
    return s;
}

Collider2DShape PolygonCollider2D::shape() const {
    Collider2DShape s;
    s.kind = Collider2DShape::Kind::Polygon;
    s.offset = offset;
    // Copies the outline as it stands, without checking the point count or crossings, so the world
    // receives whatever the component holds.
    s.points = points;
    return s;
}

// ---- Rigidbody2D

Rigidbody2D::~Rigidbody2D() {
    if (!destroyed_) physics2d::RemoveBody(*this);
}

void Rigidbody2D::OnEnable() { physics2d::AddBody(*this); }
void Rigidbody2D::OnDisable() { physics2d::RemoveBody(*this); }

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
    // Setting the same type again returns before the world is told of a change.
    if (state_.bodyType == type) return;
    state_.bodyType = type;
    physics2d::BodySettingsChanged(*this);
}
void Rigidbody2D::setIsKinematic(bool kinematic) {
    // False selects Dynamic whatever the type was before, so this does not restore an earlier body
    // type.
    setBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}
// The test is written so that NaN fails it as well and ends up as 1e-4.
void Rigidbody2D::setMass(float mass) {
    // Box2D needs a positive mass; a zero or negative one from data becomes the smallest.
    state_.mass = mass > 0.0f ? mass : 1e-4f;
    physics2d::BodySettingsChanged(*this);
}
void Rigidbody2D::setGravityScale(float scale) {
    state_.gravityScale = scale;
    physics2d::BodySettingsChanged(*this);
}
void Rigidbody2D::setDrag(float drag) {
    state_.drag = drag;
    physics2d::BodySettingsChanged(*this);
}
void Rigidbody2D::setAngularDrag(float drag) {
    state_.angularDrag = drag;
    physics2d::BodySettingsChanged(*this);
}
void Rigidbody2D::setFreezeRotation(bool freeze) {
    if (state_.freezeRotation == freeze) return;
    state_.freezeRotation = freeze;
    physics2d::BodySettingsChanged(*this);
}

glm::vec2 Rigidbody2D::velocity() const {
    glm::vec2 linear;
    float angular;
    // The locals are uninitialised and are read only when GetVelocity reports success. Otherwise
    // the answer is the value kept in state_.
    return physics2d::GetVelocity(*this, linear, angular) ? linear : state_.velocity;
}
void Rigidbody2D::setVelocity(const glm::vec2& velocity) {
    // The value is stored as well as sent, so velocity() can still return it when the world has
    // none to give. The null pointer marks the angular part as not being set.
    state_.velocity = velocity;
    physics2d::SetVelocity(*this, &velocity, nullptr);
}
float Rigidbody2D::angularVelocity() const {
    glm::vec2 linear;
    float angular;
    return physics2d::GetVelocity(*this, linear, angular) ? angular : state_.angularVelocity;
}
void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    state_.angularVelocity = degreesPerSecond;
    physics2d::SetVelocity(*this, nullptr, &degreesPerSecond);
}

glm::vec2 Rigidbody2D::position() const {
    glm::vec2 p;
    float angle;
    // The world's pose is preferred, with the transform as the fallback when GetPose returns
    // false.
    return physics2d::GetPose(*this, p, angle) ? p : PlaneOf(transform().position());
}
void Rigidbody2D::setPosition(const glm::vec2& position) {
    // The transform and the world are both written, keeping the current z and passing the current
    // rotation along with the new position.
    transform().setPosition({position.x, position.y, transform().position().z});
    physics2d::SetPose(*this, position, rotation());
}
float Rigidbody2D::rotation() const {
    glm::vec2 p;
    float angle;
    return physics2d::GetPose(*this, p, angle) ? angle : AngleOf(transform());
}
void Rigidbody2D::setRotation(float degrees) {
    // Only the difference is applied, multiplied on the left so that it turns about the world z
    // axis and keeps any tilt. From 30 degrees to a requested 90, the turn is 60.
    const float turn = degrees - AngleOf(transform());
    transform().setRotation(glm::angleAxis(glm::radians(turn), glm::vec3(0, 0, 1)) * transform().rotation());
    physics2d::SetPose(*this, position(), degrees);
}

// Only records a target in state_; neither the transform nor the world is touched here, and a
// second call replaces the first target.
void Rigidbody2D::MovePosition(const glm::vec2& position) { state_.movePosition = position; }
void Rigidbody2D::MoveRotation(float degrees) { state_.moveRotation = degrees; }
void Rigidbody2D::AddForce(const glm::vec2& force, ForceMode2D mode) { physics2d::ApplyForce(*this, force, mode); }
void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) { physics2d::ApplyTorque(*this, torque, mode); }
bool Rigidbody2D::IsSleeping() const { return physics2d::IsSleeping(*this); }
void Rigidbody2D::WakeUp() { physics2d::WakeUp(*this); }

// ---- Joint2D

Joint2D::~Joint2D() {
    if (!destroyed_) physics2d::RemoveJoint(*this);
}

void Joint2D::OnEnable() { physics2d::AddJoint(*this); }
void Joint2D::OnDisable() { physics2d::RemoveJoint(*this); }

void Joint2D::setConnectedBody(Rigidbody2D* body) {
    // The reference is stored before the world is notified, so a rebuild sees the new body. Null
    // is accepted and ties the joint to the world.
    connectedBody_ = body;
    physics2d::JointChanged(*this);
}

glm::vec2 Joint2D::reactionForce() const {
    // Both outputs start at zero and the call's result is not checked, so a joint for which
    // nothing is written reports zero.
    glm::vec2 force(0.0f);
    float torque = 0.0f;
    physics2d::JointReaction(*this, force, torque);
    return force;
}
float Joint2D::reactionTorque() const {
    glm::vec2 force(0.0f);
    float torque = 0.0f;
    physics2d::JointReaction(*this, force, torque);
    return torque;
}

// Needed after writing public settings such as anchor or distance, which are plain fields and
// notify nobody, unlike setConnectedBody.
void Joint2D::Rebuild() { physics2d::JointChanged(*this); }

}  // namespace vanta
