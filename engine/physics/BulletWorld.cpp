// The physics world on Bullet. This is the only file that sees a Bullet type; ToBt/FromBt convert
// at the border.
//
// Layout in Bullet terms: a collider without a body (or a trigger) is a collision object of its
// own; the non-trigger colliders of a body are the children of the body's compound shape (or, for
// one collider centred on the body's own object, the body's shape directly). Object user pointers
// lead back to our entries.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PerEngine.h"
#include "engine/core/Time.h"
#include "engine/math/VectorMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/scene/Listeners.h"
#include "engine/scene/SceneObject.h"

namespace vanta::physics {
namespace {

btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
// Bullet's quaternion constructor takes x, y, z, w while glm's takes w first, so the two
// directions list the parts in different orders. Mixing them up compiles without complaint and
// turns every pose into a wrong rotation.
btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
btTransform ToBt(const glm::vec3& p, const glm::quat& q) { return btTransform(ToBt(q), ToBt(p)); }
glm::vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat FromBt(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// Kept outside the world, so a value set before a world exists is not lost: the World constructor
// reads it when one is made.
glm::vec3 g_gravity{0.0f, -9.81f, 0.0f};

// Rays without an end stop here: long enough for any scene, short enough for float precision.
constexpr float kLongestRay = 10000.0f;
// Contact points closer than this count as touching (Bullet keeps points a little apart too).
constexpr float kTouching = 0.005f;
// Broadphase groups: static colliders never meet static colliders or kinematic bodies; static
// triggers meet every body, kinematic ones included.
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
// The first bit above Bullet's own predefined filter groups, which end at 32, so triggers can be
// let in or shut out without touching the other groups.
constexpr int kTriggerGroup = 64;
constexpr int kAll = btBroadphaseProxy::AllFilter;
// These tags go into a Bullet object's user index and say which entry type its untyped user
// pointer leads to. EntryAt casts on their word alone, so tag and pointer must be set together. A
// temporary query probe carries neither tag.
constexpr int kColliderEntry = 1;
constexpr int kBodyEntry = 2;

// A child's pose in its body's frame, which only changes when the child moves on the body.
glm::mat4 RelativeTo(const Transform& body, const Transform& child) {
    return vanta::RelativeTo(body.localToWorldMatrix(), child.localToWorldMatrix());
}

bool LayerIn(const Collider& collider, std::int32_t mask) { return collider.gameObject().InLayerMask(mask); }

struct BodyEntry;

// What the world keeps for one collider. It takes part either through `object` (static, or a
// trigger) or as a child of `body`, never through both: Place removes the one before it sets up
// the other. Bullet user pointers and body lists hold this entry's address, so it must not move
// while registered.
struct ColliderEntry {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's, fixed for its life
    // The settings the current shape was made from. Comparing them with the collider's present
    // settings is how a changed size or centre is noticed, as the collider's fields are plain
    // values that announce nothing here.
    ColliderShape built;
    glm::vec3 builtScale{0.0f};
    bool builtTrigger = false;
    // True when a mesh was built as a convex hull, either by its own setting or because it sat on
    // a body. A mesh that leaves its body needs its triangles back, and this flag is how
    // EnsureStandalone can tell.
    bool builtHull = false;
    std::unique_ptr<btCollisionShape> shape;
    // Holds only pointers into meshVertices and meshIndices. Those vectors must neither be resized
    // nor freed while a triangle shape built on them is in use.
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btCollisionObject> object;  // standalone: static, or a trigger
    bool objectOnBody = false;                  // the standalone object is a trigger of a body
    BodyEntry* body = nullptr;                  // part of this body's shape
    // Set for triggers too, whereas `body` stays null for them. Messages and ray hits go by
    // `owner`; the shape of the body goes by `body`.
    Rigidbody* owner = nullptr;                 // the attached body, trigger or not
    // The matrix at the last sync. Its meaning depends on the placement: the world matrix for a
    // standalone object, the pose relative to the body for a body child, so that moving the whole
    // body does not count as a change of the child.
    glm::mat4 synced{0.0f};
    std::uint64_t syncedVersion = 0;
    // False asks the next Resolve to run Place again, which looks up the owner anew. Setting it
    // has an effect only together with structureDirty_.
    bool resolved = false;
    // Whether a contact listener sits on the collider's object or its body's, cached for the
    // component counts it was found with.
    std::size_t listenerKey = ~std::size_t(0);
    bool listens = false;
    // Number of the last overlap query that reported this collider. It keeps a collider with
    // several contact points from being listed twice without a set per query.
    std::uint64_t stamp = 0;
};

// What the world keeps for one rigid body. The btRigidBody is created once and then reused across
// rebuilds, because constraints refer to it by address; only its shape, flags and group are
// exchanged.
struct BodyEntry {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> body;
    // The position in this list is the child index Bullet reports for the compound. Any change
    // here without a rebuild of the compound makes hits and contacts name the wrong collider.
    std::vector<ColliderEntry*> colliders;  // in compound child order
    glm::mat4 synced{0.0f};
    std::uint64_t syncedVersion = 0;
    bool builtKinematic = false;
    // Set when the compound, a child shape or a child's place is out of date. Resolve then
    // rebuilds the body once, however many children changed.
    bool shapeDirty = true;
    bool inWorld = false;
    bool moved = false;  // a MovePosition/MoveRotation was applied this step
    // Taken before the solver runs: a contact's relative velocity is the approach speed, which the
    // solver has already cancelled by the time contacts are raised.
    glm::vec3 velocityBeforeStep{0.0f};
};

struct JointEntry {
    Joint* joint = nullptr;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    bool dirty = true;
    // Stays set once Bullet has broken the joint, so that BuildJoint does not quietly restore it
    // before the component is destroyed.
    bool broken = false;
    bool warned = false;
};

// Two colliders as one key, with the lower address in `a`. RaiseContacts sorts them that way, so a
// pair keeps its key from step to step even when Bullet names its two objects in the other order.
struct PairKey {
    const Collider* a;
    const Collider* b;
    friend bool operator<(const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};

// One touching pair. The references can turn null when a collider is destroyed between steps, so
// they are checked before use.
struct PairInfo {
    Ref<Collider> a, b;
    bool trigger = false;
    std::vector<ContactPoint> onA;  // normals toward a
};

// Mirrors the registered components into one Bullet world. Adding and changing components mostly
// just sets flags; Resolve later builds what is flagged, and Sync brings moved transforms over
// first. A fixed step runs Sync, the solver, the write-back to the transforms and then the
// messages, while queries run Sync and ask Bullet directly.
class World {
public:
    explicit World(Engine& engine) : engine_(&engine) {
        dynamics_.setGravity(ToBt(g_gravity));
        // Static colliders rest (they are moved by the sync, which refreshes their boxes itself),
        // so a step refreshes the boxes of moving objects only.
        dynamics_.setForceUpdateAllAabbs(false);
        stepHook_ = engine.AddHook(FramePhase::FixedStep, [this] { Step(Time::fixedDeltaTime()); });
    }
    ~World() {
        // Constraints go first since they refer to bodies. The maps are declared after dynamics_
        // and so are freed before it; anything still registered then would leave the Bullet world
        // with pointers to dead objects, which its own destructor walks through.
        for (auto& [joint, entry] : joints_) {
            if (entry->constraint) dynamics_.removeConstraint(entry->constraint.get());
        }
        for (auto& [rb, entry] : bodies_) {
            if (entry->inWorld) dynamics_.removeRigidBody(entry->body.get());
        }
        for (auto& [collider, entry] : colliders_) {
            if (entry->object) dynamics_.removeCollisionObject(entry->object.get());
        }
        // The hook captures `this`, so outside a shutdown it has to go, or the next fixed step
        // would call into a destroyed world.
        if (!engine_->isShuttingDown()) engine_->RemoveHook(stepHook_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- components ------------------------------------------------------------------------

    void AddCollider(Collider& collider) {
        // Registers only. The shape and the owning body are settled in the next Resolve, when a
        // body added later in the same frame is known too. A second call reuses the entry.
        auto& entry = colliders_[&collider];
        if (!entry) entry = std::make_unique<ColliderEntry>();
        entry->collider = &collider;
        entry->transform = &collider.transform();
        entry->resolved = false;
        structureDirty_ = true;
    }

    void RemoveCollider(Collider& collider) {
        auto it = colliders_.find(&collider);
        if (it == colliders_.end()) return;
        ColliderEntry& entry = *it->second;
        RemoveStandalone(entry);
        // The body's compound still points at this entry's shape, so it is rebuilt at once, before
        // the erase below frees that shape. Waiting for the next Resolve would leave a dangling
        // child.
        if (BodyEntry* body = entry.body) {
            Unlink(entry);
            RebuildBody(*body);
        }
        // The pair is forgotten rather than ended, so the other collider gets no exit message for
        // a removed one.
        DropPairsOf(&collider);
        colliders_.erase(it);
    }

    void AddBody(Rigidbody& rb) {
        auto& entry = bodies_[&rb];
        if (!entry) entry = std::make_unique<BodyEntry>();
        entry->rb = &rb;
        entry->shapeDirty = true;
        // A new body can take over colliders that were static or belonged to a body higher up, and
        // joints may have been waiting for it. That cannot be told from the body alone, so all of
        // them are looked at again.
        MarkStructureChanged();
    }

    void RemoveBody(Rigidbody& rb) {
        auto it = bodies_.find(&rb);
        if (it == bodies_.end()) return;
        BodyEntry& entry = *it->second;
        // Saves the live velocities into the component's state. RebuildBody starts from that state
        // when no Bullet body exists, so a body that is removed and added again keeps its motion.
        if (entry.body) {
            auto& state = rb.state();
            state.velocity = FromBt(entry.body->getLinearVelocity());
            state.angularVelocity = FromBt(entry.body->getAngularVelocity());
        }
        DetachJointsOf(entry);
        if (entry.inWorld) dynamics_.removeRigidBody(entry.body.get());
        // The links are cleared by hand instead of through Unlink, since the list they sit in dies
        // with the entry. The colliders are placed anew later, on a body higher up or as static
        // ones.
        for (auto& [collider, c] : colliders_) {
            if (c->body == &entry || c->owner == &rb) {
                c->body = nullptr;
                c->owner = nullptr;
                c->resolved = false;
            }
        }
        bodies_.erase(it);
        MarkStructureChanged();
    }

    void BodySettingsChanged(Rigidbody& rb) {
        if (BodyEntry* entry = BodyOf(&rb)) {
            // A body that is built and up to date takes the settings right away. One that still
            // waits for its build reads them during that build, so flagging it is enough.
            if (entry->body && !entry->shapeDirty) {
                ApplyBodySettings(*entry);
            } else {
                structureDirty_ = true;
            }
        }
    }

    void AddJoint(Joint& joint) {
        auto& entry = joints_[&joint];
        if (!entry) entry = std::make_unique<JointEntry>();
        entry->joint = &joint;
        entry->dirty = true;
        structureDirty_ = true;
    }

    void RemoveJoint(Joint& joint) {
        auto it = joints_.find(&joint);
        if (it == joints_.end()) return;
        if (it->second->constraint) dynamics_.removeConstraint(it->second->constraint.get());
        joints_.erase(it);
    }

    void JointChanged(Joint& joint) {
        auto it = joints_.find(&joint);
        if (it == joints_.end()) return;
        it->second->dirty = true;
        structureDirty_ = true;
    }

    bool ColliderAabb(const Collider& collider, glm::vec3& low, glm::vec3& high) {
        Sync(false);
        ColliderEntry* entry = EntryOf(&collider);
        if (!entry || !entry->shape) return false;
        // The pose must be that of the shape, not of the body. With a body at (10, 0, 0) and a
        // compound child at (0, 2, 0), the product below gives (10, 2, 0). A body that uses its
        // collider's shape directly has no child offset, so its own pose is already right.
        btTransform pose;
        if (entry->object) {
            pose = entry->object->getWorldTransform();
        } else if (entry->body && entry->body->body) {
            pose = entry->body->body->getWorldTransform();
            if (entry->body->compound) {
                auto& list = entry->body->colliders;
                auto it = std::find(list.begin(), list.end(), entry);
                if (it != list.end()) pose = pose * entry->body->compound->getChildTransform(static_cast<int>(it - list.begin()));
            }
        } else {
            return false;
        }
        btVector3 a, b;
        entry->shape->getAabb(pose, a, b);
        low = FromBt(a);
        high = FromBt(b);
        return true;
    }

    BodyEntry* BodyOf(const Rigidbody* rb) const {
        auto it = bodies_.find(rb);
        return it == bodies_.end() ? nullptr : it->second.get();
    }
    // A body that is built and in the world (building it first when it waits).
    btRigidBody* LiveBody(const Rigidbody& rb) {
        BodyEntry* entry = BodyOf(&rb);
        if (!entry) return nullptr;
        // Lets callers use a body in the same frame it was added, for instance to set a velocity
        // before the first step. Only structure is resolved here; moved transforms are left to
        // Sync.
        if (!entry->body || entry->shapeDirty) Resolve();
        return entry->body && entry->inWorld ? entry->body.get() : nullptr;
    }

    void SetGravity(const glm::vec3& gravity) { dynamics_.setGravity(ToBt(gravity)); }

    // ---- stepping ----------------------------------------------------------------------------

    void Sync(bool force) {
        // The epoch moves with transform changes, so a second query in an unchanged scene costs
        // two comparisons. Changed collider settings raise no epoch, which is why a step forces
        // the full pass.
        if (!force && !structureDirty_ && Transform::poseEpoch() == syncedEpoch_) return;
        Resolve();
        for (auto& [collider, entry] : colliders_) SyncCollider(*entry, force);
        for (auto& [rb, entry] : bodies_) SyncBody(*entry);
        // The two loops only flag bodies and triggers that need rebuilding. This second pass
        // builds them, so the step or query that follows does not run on old shapes. The first
        // pass is needed as well: it places new colliders before they are compared.
        Resolve();
        syncedEpoch_ = Transform::poseEpoch();
    }

    void Step(float dt) {
        // Written as a negation so that NaN is turned away along with zero and negative steps.
        if (!(dt > 0.0f)) return;
        Sync(true);
        // After Sync, so that a requested move wins over a transform changed in the same frame; in
        // the other order SyncBody would put the transform's pose on top.
        ApplyMoves();
        SetBreakThresholds(dt);
        for (auto& [rb, entry] : bodies_)
            entry->velocityBeforeStep = entry->body ? FromBt(entry->body->getLinearVelocity()) : glm::vec3(0.0f);
        // With no sub-steps allowed Bullet takes exactly one step of length dt and keeps no time
        // of its own. A dt of 0.02 is simulated as 0.02; the default arguments would gather time
        // and might skip or split the step.
        dynamics_.stepSimulation(dt, 0, dt);
        // The transforms are written before any message goes out, so listeners see the poses the
        // contacts belong to.
        WriteBack();
        RaiseContacts();
        BreakJoints();
    }

    // ---- queries -----------------------------------------------------------------------------

    struct RayQuery {
        btVector3 from, to;
        float length;
    };
    static RayQuery MakeRay(const Ray& ray, float maxDistance) {
        // An infinite or NaN distance becomes the longest ray and a negative one becomes 0:
        // infinity gives 10000, 25 stays 25, -3 gives 0. The length counts in multiples of
        // ray.direction, so reported distances are world units only for a unit direction.
        float length = std::isfinite(maxDistance) ? std::min(maxDistance, kLongestRay) : kLongestRay;
        length = std::max(length, 0.0f);
        return {ToBt(ray.origin), ToBt(ray.origin + ray.direction * length), length};
    }

    // Maps a Bullet object and child index back to our entry. A standalone object ignores the
    // index. A body with a compound uses it as the position in its collider list; with a single
    // direct shape the index means nothing and the first collider is the answer.
    ColliderEntry* EntryAt(const btCollisionObject* object, int childIndex) const {
        if (!object) return nullptr;
        if (object->getUserIndex() == kColliderEntry) return static_cast<ColliderEntry*>(object->getUserPointer());
        if (object->getUserIndex() == kBodyEntry) {
            auto* body = static_cast<BodyEntry*>(object->getUserPointer());
            if (body->colliders.empty()) return nullptr;
            if (body->compound && childIndex >= 0 && childIndex < static_cast<int>(body->colliders.size())) {
                return body->colliders[static_cast<std::size_t>(childIndex)];
            }
            return body->colliders.front();
        }
        return nullptr;
    }
    Collider* ColliderAt(const btCollisionObject* object, int childIndex) const {
        ColliderEntry* entry = EntryAt(object, childIndex);
        return entry ? entry->collider : nullptr;
    }

    static bool HasListener(const SceneObject& object) {
        for (auto& component : object.components()) {
            if (dynamic_cast<const CollisionListener*>(component.get())) return true;
        }
        return false;
    }
    // Pairs nobody listens to are not tracked: the contact pass stays cheap for plain scenery.
    static bool Listens(ColliderEntry& entry) {
        const SceneObject& own = entry.collider->gameObject();
        const SceneObject* body = entry.owner ? &entry.owner->gameObject() : nullptr;
        // Folds both component counts into one number, so listeners are searched again only after
        // a count changed. The extra 1 separates no body from a body: 2 components without a body
        // give 2000006, and with a body object of 3 components 2000010.
        const std::size_t key = own.components().size() * 1000003u + (body ? body->components().size() + 1 : 0);
        if (key != entry.listenerKey) {
            entry.listenerKey = key;
            entry.listens = HasListener(own) || (body && body != &own && HasListener(*body));
        }
        return entry.listens;
    }
    ColliderEntry* EntryOf(const Collider* collider) const {
        auto it = colliders_.find(collider);
        return it == colliders_.end() ? nullptr : it->second.get();
    }
    Rigidbody* OwnerOf(const Collider* collider) const {
        ColliderEntry* entry = EntryOf(collider);
        return entry ? entry->owner : nullptr;
    }

    RaycastHit MakeHit(Collider* collider, const RayQuery& ray, float fraction, const btVector3& normal) const {
        RaycastHit hit;
        // Bullet reports a hit as a fraction of the ray. On a ray of length 40, a fraction of 0.25
        // gives the point a quarter of the way along and a distance of 10.
        hit.point = FromBt(ray.from.lerp(ray.to, fraction));
        hit.normal = FromBt(normal.normalized());
        hit.distance = fraction * ray.length;
        hit.collider = collider;
        Rigidbody* body = OwnerOf(collider);
        hit.rigidbody = body;
        // For a collider on a body the hit names the body's transform, not that of the child
        // object that was struck; `collider` still leads to the child.
        hit.transform = body ? &body->transform() : &collider->transform();
        return hit;
    }

    // Adds the layer mask to a Bullet ray callback in two stages. Standalone colliders are sorted
    // out before their shape is tested. A body's children can lie on different layers, so the body
    // passes the first stage and Accept decides once the struck child is known.
    template <typename Base>
    struct MaskedRay : Base {
        const World* world;
        std::int32_t mask;
        MaskedRay(const World* w, std::int32_t m, const btVector3& from, const btVector3& to) : world(w), mask(m) {
            (void)from;
            (void)to;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // Bullet's default query group is one that the masks of every object added here
            // include, so this test turns none of them away and the layer mask alone decides.
            if (!Base::needsCollision(proxy)) return false;
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (object->getUserIndex() == kColliderEntry) {
                return LayerIn(*static_cast<ColliderEntry*>(object->getUserPointer())->collider, mask);
            }
            return true;
        }
        // The collider a ray result names, or nullptr when its layer is masked out.
        Collider* Accept(const btCollisionWorld::LocalRayResult& result) const {
            // For a compound Bullet puts the child index in the triangle field. For a standalone
            // mesh the same field holds a real triangle number, which does no harm because EntryAt
            // does not look at the index there.
            int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            Collider* collider = world->ColliderAt(result.m_collisionObject, child);
            return collider && LayerIn(*collider, mask) ? collider : nullptr;
        }
        static btVector3 WorldNormal(const btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) {
            return normalInWorldSpace ? result.m_hitNormalLocal
                                      : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        }
    };

    // Keeps the nearest accepted hit. The returned fraction is where Bullet cuts the ray, so a
    // masked-out collider must leave it as it was; shortening the ray there would hide an accepted
    // collider behind it.
    struct ClosestRay : MaskedRay<btCollisionWorld::RayResultCallback> {
        using MaskedRay::MaskedRay;
        Collider* collider = nullptr;
        btVector3 normal{0, 0, 0};
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
            if (result.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
            Collider* hit = Accept(result);
            if (!hit) return m_closestHitFraction;
            collider = hit;
            normal = WorldNormal(result, normalInWorldSpace);
            m_closestHitFraction = result.m_hitFraction;
            m_collisionObject = result.m_collisionObject;
            return m_closestHitFraction;
        }
    };

    // Collects hits without shortening the ray, so objects farther along are still tested. Hits on
    // the same collider are not merged.
    struct AllRay : MaskedRay<btCollisionWorld::RayResultCallback> {
        using MaskedRay::MaskedRay;
        struct Found {
            Collider* collider;
            float fraction;
            btVector3 normal;
        };
        std::vector<Found> found;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
            if (Collider* hit = Accept(result)) {
                found.push_back({hit, result.m_hitFraction, WorldNormal(result, normalInWorldSpace)});
                m_collisionObject = result.m_collisionObject;
            }
            return m_closestHitFraction;  // stays 1: every hit along the ray
        }
    };

    bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, std::int32_t mask) {
        Sync(false);
        RayQuery query = MakeRay(ray, maxDistance);
        ClosestRay callback(this, mask, query.from, query.to);
        dynamics_.rayTest(query.from, query.to, callback);
        if (!callback.collider) return false;
        if (hit) *hit = MakeHit(callback.collider, query, callback.m_closestHitFraction, callback.normal);
        return true;
    }

    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, std::int32_t mask) {
        Sync(false);
        RayQuery query = MakeRay(ray, maxDistance);
        AllRay callback(this, mask, query.from, query.to);
        dynamics_.rayTest(query.from, query.to, callback);
        // Bullet reports hits in tree order; callers expect the nearest first.
        std::stable_sort(callback.found.begin(), callback.found.end(),
                         [](const AllRay::Found& a, const AllRay::Found& b) { return a.fraction < b.fraction; });
        std::vector<RaycastHit> hits;
        hits.reserve(callback.found.size());
        for (auto& found : callback.found) hits.push_back(MakeHit(found.collider, query, found.fraction, found.normal));
        return hits;
    }

    // Called once per contact point between the probe and an object. It turns each into a
    // collider, applies the layer mask to body children, and uses the stamp so that a box resting
    // on four points is listed once. The returned 0 carries no meaning.
    struct Overlap : btCollisionWorld::ContactResultCallback {
        World* world;
        const btCollisionObject* probe;
        std::int32_t mask;
        std::uint64_t stamp;
        std::vector<Collider*>* out;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ContactResultCallback::needsCollision(proxy)) return false;
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (object->getUserIndex() == kColliderEntry) {
                return LayerIn(*static_cast<ColliderEntry*>(object->getUserPointer())->collider, mask);
            }
            return true;
        }
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int indexA,
                                 const btCollisionObjectWrapper* b, int, int indexB) override {
            // Bullet may pass the probe as either of the two objects, so both the object and its
            // child index have to be picked from the other side.
            const bool probeIsA = a->getCollisionObject() == probe;
            const btCollisionObject* other = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
            const int index = probeIsA ? indexB : indexA;
            Collider* collider = world->ColliderAt(other, other->getCollisionShape()->isCompound() ? index : -1);
            if (!collider || !LayerIn(*collider, mask)) return 0;
            ColliderEntry* entry = world->EntryOf(collider);
            if (!entry || entry->stamp == stamp) return 0;
            entry->stamp = stamp;
            out->push_back(collider);
            return 0;
        }
    };

    // Tests a temporary object that is never added to the world; shape and probe are needed only
    // during the call. The result is in Bullet's order, not sorted by distance.
    std::vector<Collider*> Overlapping(btCollisionShape& shape, const btTransform& pose, std::int32_t mask) {
        Sync(false);
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(pose);
        std::vector<Collider*> out;
        Overlap callback;
        callback.world = this;
        callback.probe = &probe;
        callback.mask = mask;
        // Counted up before use, so the first query has number 1 and fresh entries, whose stamp is
        // 0, are not mistaken for already reported ones.
        callback.stamp = ++queryStamp_;
        callback.out = &out;
        dynamics_.contactTest(&probe, callback);
        return out;
    }

private:
    // ---- structure ---------------------------------------------------------------------------

    void MarkStructureChanged() {
        structureDirty_ = true;
        for (auto& [collider, entry] : colliders_) entry->resolved = false;
        for (auto& [joint, entry] : joints_) entry->dirty = true;
    }

    Rigidbody* FindBody(const Collider& collider) const {
        // The nearest body wins, starting at the collider's own object and going up. A Rigidbody
        // component that is not registered here is passed over and the search continues with the
        // parents.
        for (Transform* node = &collider.transform(); node; node = node->parent()) {
            if (auto* rb = node->gameObject().GetComponent<Rigidbody>()) {
                if (bodies_.count(rb)) return rb;
            }
        }
        return nullptr;
    }

    // Does the work the flags ask for, in an order that matters: placing colliders fills the
    // bodies' lists, building bodies needs those lists, and joints need bodies that are in the
    // world.
    void Resolve() {
        if (!structureDirty_) return;
        // Cleared before the work, because RebuildBody sets it again when it flags a joint.
        // Clearing it at the end could lose a request raised on the way.
        structureDirty_ = false;
        for (auto& [collider, entry] : colliders_) {
            if (!entry->resolved) Place(*entry);
        }
        for (auto& [rb, entry] : bodies_) {
            if (entry->shapeDirty) RebuildBody(*entry);
        }
        for (auto& [joint, entry] : joints_) {
            if (entry->dirty) BuildJoint(*entry);
        }
    }

    // Takes the entry off the list only. The compound keeps its pointer to the shape until the
    // caller rebuilds the body.
    void Unlink(ColliderEntry& entry) {
        if (!entry.body) return;
        auto& list = entry.body->colliders;
        list.erase(std::remove(list.begin(), list.end(), &entry), list.end());
        entry.body = nullptr;
    }

    void Place(ColliderEntry& entry) {
        entry.resolved = true;
        entry.owner = FindBody(*entry.collider);
        // A trigger never joins the shape of a body, since the compound has a single response flag
        // for all its children. It gets a standalone object that follows the body instead.
        BodyEntry* target = entry.owner && !entry.collider->isTrigger ? BodyOf(entry.owner) : nullptr;
        if (entry.body != target) {
            if (BodyEntry* old = entry.body) {
                Unlink(entry);
                // The old body is rebuilt at once so that its compound lets go of the shape, which
                // the new placement may replace. The new body is only flagged: ten colliders
                // joining it cost one rebuild in Resolve.
                RebuildBody(*old);
            }
        }
        if (target) {
            RemoveStandalone(entry);
            if (entry.body != target) {
                entry.body = target;
                target->colliders.push_back(&entry);
                target->shapeDirty = true;
            }
        } else {
            EnsureStandalone(entry);
        }
    }

    // Builds the collider's shape for its current settings and scale; false when it has none.
    bool BuildShape(ColliderEntry& entry, const glm::vec3& lossyScale) {
        ColliderShape s = entry.collider->shape();
        glm::vec3 scale = glm::abs(lossyScale);
        entry.built = s;
        // Stored with its sign, while the primitive shapes use the absolute scale. Flipping a
        // scale from 1 to -1 therefore counts as a change, which a mesh needs because its vertices
        // get mirrored.
        entry.builtScale = lossyScale;
        entry.builtTrigger = entry.collider->isTrigger;
        entry.meshData.reset();
        // A floor for radii, so that a zero size or scale still gives a valid, tiny shape.
        auto smallest = [](float v) { return std::max(v, 1e-4f); };
        switch (s.kind) {
            case ColliderShape::Kind::Box: {
                // Bullet takes half extents: a size of (2, 1, 1) with a scale of (3, 1, 1) gives
                // (3, 0.5, 0.5).
                glm::vec3 half = glm::abs(s.size) * scale * 0.5f;
                entry.shape = std::make_unique<btBoxShape>(ToBt(glm::max(half, glm::vec3(1e-4f))));
                break;
            }
            case ColliderShape::Kind::Sphere: {
                // A sphere cannot be stretched, so the largest axis counts: radius 0.5 with a
                // scale of (1, 2, 3) becomes 1.5.
                float r = std::abs(s.radius) * std::max({scale.x, scale.y, scale.z});
                entry.shape = std::make_unique<btSphereShape>(smallest(r));
                break;
            }
            case ColliderShape::Kind::Capsule: {
                int axis = std::clamp(s.direction, 0, 2);
                // The height includes both round ends, but Bullet wants the straight part only.
                // Radius 0.5, height 2, direction 1 and scale (1, 2, 1): the other axes give a
                // radius of 0.5, and the straight part is 2 * 2 - 1 = 3. When the ends alone
                // exceed the height the result is clamped to 0, which leaves a sphere.
                float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
                float r = smallest(std::abs(s.radius) * across);
                float cylinder = std::max(std::abs(s.height) * scale[axis] - 2.0f * r, 0.0f);
                if (axis == 0) entry.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
                else if (axis == 2) entry.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
                else entry.shape = std::make_unique<btCapsuleShape>(r, cylinder);
                break;
            }
            case ColliderShape::Kind::Mesh:
                BuildMeshShape(entry, s, lossyScale);
                break;
        }
        return entry.shape != nullptr;
    }

    void BuildMeshShape(ColliderEntry& entry, const ColliderShape& s, const glm::vec3& scale) {
        // Dropped first, so that each early return below leaves the collider without a shape.
        // Callers read a null shape as nothing to add to the world.
        entry.shape.reset();
        MeshTriangles triangles;
        if (!entry.collider->Triangles(triangles) || triangles.indices.size() < 3 ||
            triangles.vertices.empty()) {
            return;
        }
        entry.meshVertices.clear();
        entry.meshVertices.reserve(triangles.vertices.size() * 3);
        for (auto& v : triangles.vertices) {
            // The scale is baked into the vertices, sign included, so a new scale means a new
            // shape.
            glm::vec3 p = v * scale;
            entry.meshVertices.insert(entry.meshVertices.end(), {p.x, p.y, p.z});
        }
        // Bullet's triangle mesh shape is meant for objects that do not move, so a mesh on a body
        // becomes its convex hull even when not marked convex; its hollows are filled. The caller
        // must have set entry.body before building for this to apply.
        entry.builtHull = s.convex || entry.body != nullptr;
        if (entry.builtHull) {
            // The hull shape copies the points. Indices play no part in it, which is why they are
            // checked only on the triangle path below.
            auto hull = std::make_unique<btConvexHullShape>(entry.meshVertices.data(),
                                                            static_cast<int>(triangles.vertices.size()), 3 * sizeof(float));
            hull->optimizeConvexHull();
            entry.shape = std::move(hull);
            return;
        }
        entry.meshIndices.assign(triangles.indices.begin(), triangles.indices.end());
        const int vertexCount = static_cast<int>(triangles.vertices.size());
        // Bad input must not reach Bullet: indices outside the vertex array are refused.
        for (int index : entry.meshIndices) {
            if (index < 0 || index >= vertexCount) {
                Log::Warning("MeshCollider on " + entry.collider->name() + ": the mesh has indices outside its vertices");
                return;
            }
        }
        btIndexedMesh part;
        // Whole triangles only: 7 indices make 2 triangles and the last index is ignored.
        part.m_numTriangles = static_cast<int>(entry.meshIndices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(entry.meshIndices.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = vertexCount;
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(entry.meshVertices.data());
        part.m_vertexStride = 3 * sizeof(float);
        entry.meshData = std::make_unique<btTriangleIndexVertexArray>();
        entry.meshData->addIndexedMesh(part, PHY_INTEGER);
        entry.shape = std::make_unique<btBvhTriangleMeshShape>(entry.meshData.get(), true);
    }

    // The collider's pose in the world: its transform, moved by its scaled centre.
    static btTransform ColliderPose(const ColliderEntry& entry) {
        const Transform& t = entry.collider->transform();
        glm::quat rotation = t.rotation();
        glm::vec3 center = entry.built.kind == ColliderShape::Kind::Mesh ? glm::vec3(0.0f) : entry.built.center;
        // The centre is scaled, then rotated, then added. Centre (1, 0, 0), scale (2, 1, 1) and a
        // quarter turn about y move the shape by (0, 0, -2). Mesh vertices already carry their
        // offset, so a mesh uses no centre.
        glm::vec3 position = t.position() + rotation * (center * t.lossyScale());
        return ToBt(position, rotation);
    }

    // Only the Bullet object goes; the shape stays in the entry for whoever takes the collider
    // next.
    void RemoveStandalone(ColliderEntry& entry) {
        if (!entry.object) return;
        dynamics_.removeCollisionObject(entry.object.get());
        entry.object.reset();
    }

    // Brings the standalone object in line with the collider and may be called at any time: it
    // rebuilds the shape only if something it depends on changed, otherwise just moves the object.
    // Place calls it for colliders outside a body's shape, SyncCollider when one has moved or
    // changed.
    void EnsureStandalone(ColliderEntry& entry) {
        const Transform& t = entry.collider->transform();
        glm::vec3 scale = t.lossyScale();
        const bool onBody = entry.owner != nullptr;
        // Collision flags and broadphase group are fixed when an object is added, so a change of
        // either condition needs a new object.
        if (entry.object && (entry.objectOnBody != onBody || entry.builtTrigger != entry.collider->isTrigger)) {
            RemoveStandalone(entry);
        }
        const bool hullWhileStatic = entry.builtHull && !entry.built.convex;
        if (!entry.shape || hullWhileStatic || !(entry.built == entry.collider->shape()) || entry.builtScale != scale ||
            entry.builtTrigger != entry.collider->isTrigger) {
            // The object goes before the build, as it points at the shape that BuildShape
            // replaces.
            RemoveStandalone(entry);
            if (!BuildShape(entry, scale)) return;
        }
        entry.synced = t.localToWorldMatrix();
        entry.syncedVersion = t.worldVersion();
        if (entry.object) {
            entry.object->setWorldTransform(ColliderPose(entry));
            // A step does not refresh the boxes of resting objects. Without this call the collider
            // would still be found at its old place.
            dynamics_.updateSingleAabb(entry.object.get());
            return;
        }
        entry.object = std::make_unique<btCollisionObject>();
        entry.object->setCollisionShape(entry.shape.get());
        entry.object->setUserPointer(&entry);
        entry.object->setUserIndex(kColliderEntry);
        entry.object->setFriction(0.6f);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (entry.collider->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        // A trigger on a body moves with it, so it is kinematic instead of static, while the
        // no-response flag is carried over.
        if (onBody) flags = btCollisionObject::CF_KINEMATIC_OBJECT | (flags & btCollisionObject::CF_NO_CONTACT_RESPONSE);
        entry.object->setCollisionFlags(flags);
        entry.object->setWorldTransform(ColliderPose(entry));
        entry.objectOnBody = onBody;
        if (onBody) {
            entry.object->setActivationState(DISABLE_DEACTIVATION);
            // Bullet lets a pair through only if each side's mask contains the other's group. A
            // trigger on a body thus meets bodies, static colliders and other body triggers, but
            // not a fixed trigger, whose mask below leaves the trigger group out.
            dynamics_.addCollisionObject(entry.object.get(), kTriggerGroup, kAll);
        } else if (entry.collider->isTrigger) {
            dynamics_.addCollisionObject(entry.object.get(), kTriggerGroup, kAll ^ (kStaticGroup | kTriggerGroup));
        } else {
            dynamics_.addCollisionObject(entry.object.get(), kStaticGroup, kAll ^ (kStaticGroup | kKinematicGroup));
        }
        // Asleep, the object is skipped when a step refreshes the boxes of active objects, which
        // is what makes large static scenery cheap.
        if (!onBody) entry.object->forceActivationState(ISLAND_SLEEPING);
    }

    // Copies mass, drag and gravity to a built body. Drag 1 becomes a damping of 1 - e^-1 = 0.632
    // per second, so over a step of 0.02 the velocity keeps a factor of about 0.98, whatever the
    // step length is otherwise.
    void ApplyBodySettings(BodyEntry& entry) {
        const Rigidbody::State& state = entry.rb->state();
        btRigidBody& body = *entry.body;
        const bool kinematic = state.isKinematic;
        if (kinematic != entry.builtKinematic) {
            // The broadphase group depends on it: the body goes out and in again.
            entry.shapeDirty = true;
            // Ends after one round: RebuildBody records the new kinematic state before it calls
            // back into this method, so the branch is not taken again.
            RebuildBody(entry);
            return;
        }
        btVector3 inertia(0, 0, 0);
        // To Bullet a mass of 0 means an object that cannot be moved. The floor keeps a dynamic
        // body with mass 0 dynamic.
        float mass = kinematic ? 0.0f : std::max(state.mass, 1e-7f);
        if (!kinematic) inertia = InertiaOf(entry, mass);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
        // Per-second drag as Bullet's per-second damping fraction.
        body.setDamping(1.0f - std::exp(-std::max(state.drag, 0.0f)), 1.0f - std::exp(-std::max(state.angularDrag, 0.0f)));
        // Otherwise adding the body to the world would give it the world's gravity, even with
        // useGravity off.
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(state.useGravity ? dynamics_.getGravity() : btVector3(0, 0, 0));
        body.activate(true);
    }

    btVector3 InertiaOf(const BodyEntry& entry, float mass) const {
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = entry.body ? entry.body->getCollisionShape() : nullptr;
        if (!shape || shape == entry.empty.get()) {
            // A body without colliders still turns: the inertia of a unit sphere.
            const float i = 0.4f * mass * 0.25f;
            // Two fifths of mass times the squared radius of 0.5: mass 2 gives 0.4 * 2 * 0.25 =
            // 0.2 per axis. Bullet reads an inertia of 0 as unable to turn.
            return btVector3(i, i, i);
        }
        shape->calculateLocalInertia(mass, inertia);
        return inertia;
    }

    // Renews the child shapes, picks the body's shape, and puts the body back into the world with
    // its pose, settings and velocities. The body is out of the world meanwhile, because its group
    // and shape must not change under the broadphase. The pose is the transform's own, so the body
    // turns about its transform's position however its colliders are spread.
    void RebuildBody(BodyEntry& entry) {
        entry.shapeDirty = false;
        Rigidbody& rb = *entry.rb;
        const Transform& t = rb.transform();
        const glm::vec3 position = t.position();
        const glm::quat rotation = t.rotation();
        const btTransform pose = ToBt(position, rotation);
        const btTransform toLocal = pose.inverse();
        auto& state = rb.state();

        btVector3 linear = ToBt(state.velocity), angular = ToBt(state.angularVelocity);
        // The live velocities are newer than the component's state, which serves only for the
        // first build.
        if (entry.body) {
            linear = entry.body->getLinearVelocity();
            angular = entry.body->getAngularVelocity();
        }
        if (entry.inWorld) {
            dynamics_.removeRigidBody(entry.body.get());
            entry.inWorld = false;
        }

        std::vector<ColliderEntry*> usable;
        for (ColliderEntry* child : entry.colliders) {
            const Transform& ct = child->collider->transform();
            glm::vec3 scale = ct.lossyScale();
            // A mesh that was static until now is still made of triangles and needs its hull
            // before it can join a moving body.
            const bool needsHull = child->built.kind == ColliderShape::Kind::Mesh && !child->builtHull;
            if (!child->shape || needsHull || !(child->built == child->collider->shape()) || child->builtScale != scale) {
                BuildShape(*child, scale);
            }
            child->synced = RelativeTo(t, ct);
            child->syncedVersion = ct.worldVersion();
            if (child->shape) usable.push_back(child);
        }
        // Children without a shape (an empty mesh) drop out, so compound indices stay in step.
        entry.colliders = usable;

        std::unique_ptr<btCompoundShape> compound;
        btCollisionShape* shape = nullptr;
        // A lone collider centred on the body's object would sit at the identity pose in a
        // compound, so the body can use its shape directly and skip that layer. EntryAt and
        // ColliderAabb rely on a null compound to recognise this case.
        if (usable.size() == 1 && &usable[0]->collider->gameObject() == &rb.gameObject() &&
            usable[0]->built.center == glm::vec3(0.0f) && usable[0]->built.kind != ColliderShape::Kind::Mesh) {
            shape = usable[0]->shape.get();
        } else if (!usable.empty()) {
            compound = std::make_unique<btCompoundShape>(true, static_cast<int>(usable.size()));
            // The children are placed in the body's unscaled frame: a body at (5, 0, 0) and a
            // collider at (5, 1, 0) give a child at (0, 1, 0). The order of adding must be that of
            // entry.colliders.
            for (ColliderEntry* child : usable) compound->addChildShape(toLocal * ColliderPose(*child), child->shape.get());
            shape = compound.get();
        } else {
            if (!entry.empty) entry.empty = std::make_unique<btEmptyShape>();
            shape = entry.empty.get();
        }

        if (!entry.body) {
            // Mass and inertia are placeholders that ApplyBodySettings overwrites below. There is
            // no motion state; WriteBack copies the poses instead.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, btVector3(1, 1, 1));
            info.m_friction = 0.6f;
            info.m_restitution = 0.0f;
            info.m_startWorldTransform = pose;
            entry.body = std::make_unique<btRigidBody>(info);
            entry.body->setUserPointer(&entry);
            entry.body->setUserIndex(kBodyEntry);
        } else {
            entry.body->setCollisionShape(shape);
        }
        // The former compound is freed here, after the body has been given its new shape.
        entry.compound = std::move(compound);

        btRigidBody& body = *entry.body;
        const bool kinematic = state.isKinematic;
        // Must be set before ApplyBodySettings runs, which compares against it and would otherwise
        // start another rebuild.
        entry.builtKinematic = kinematic;
        int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setCollisionFlags(flags);
        body.setWorldTransform(pose);
        // Bullet derives a kinematic body's velocity from the difference between these two poses.
        // Making them equal keeps a rebuild from looking like a sudden move.
        body.setInterpolationWorldTransform(pose);
        body.setActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        // The plain setter does not leave DISABLE_DEACTIVATION, so a body turned from kinematic to
        // dynamic could never sleep without the forced one.
        body.forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        body.setDeactivationTime(0);
        ApplyBodySettings(entry);
        if (kinematic) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            body.setLinearVelocity(linear);
            body.setAngularVelocity(angular);
        }
        if (kinematic) dynamics_.addRigidBody(&body, kKinematicGroup, kAll ^ (kStaticGroup | kKinematicGroup));
        else dynamics_.addRigidBody(&body, kDynamicGroup, kAll);
        entry.inWorld = true;
        body.setGravity(state.useGravity && !kinematic ? dynamics_.getGravity() : btVector3(0, 0, 0));
        entry.synced = t.localToWorldMatrix();
        entry.syncedVersion = t.worldVersion();
        // Constraints hold the body by address; they only need rebuilding when their frames moved.
        for (auto& [joint, j] : joints_) {
            if (j->constraint && (&j->constraint->getRigidBodyA() == &body || &j->constraint->getRigidBodyB() == &body)) {
                j->dirty = true;
                structureDirty_ = true;
            }
        }
    }

    // Runs while the body still exists, since removing a constraint also touches its two bodies.
    // The joints stay registered and flagged, so they can be built again if the body returns.
    void DetachJointsOf(BodyEntry& entry) {
        if (!entry.body) return;
        for (auto& [joint, j] : joints_) {
            if (!j->constraint) continue;
            if (&j->constraint->getRigidBodyA() == entry.body.get() || &j->constraint->getRigidBodyB() == entry.body.get()) {
                dynamics_.removeConstraint(j->constraint.get());
                j->constraint.reset();
                j->dirty = true;
            }
        }
    }

    void BuildJoint(JointEntry& entry) {
        // Cleared even if the joint cannot be built yet. A missing body is not polled for: adding
        // a body flags the joints again.
        entry.dirty = false;
        if (entry.constraint) {
            dynamics_.removeConstraint(entry.constraint.get());
            entry.constraint.reset();
        }
        if (entry.broken) return;
        Joint& joint = *entry.joint;
        Rigidbody* own = joint.GetComponent<Rigidbody>();
        if (!own) {
            if (!entry.warned) {
                Log::Warning(joint.typeName() + " on " + joint.name() + " needs a Rigidbody on its object; the joint does nothing");
                entry.warned = true;
            }
            return;
        }
        BodyEntry* a = BodyOf(own);
        if (!a || !a->body || !a->inWorld) return;  // built once the body is in the world
        Rigidbody* other = joint.connectedBody();
        BodyEntry* b = other ? BodyOf(other) : nullptr;
        if (other && (!b || !b->body || !b->inWorld)) return;

        const btTransform poseA = a->body->getWorldTransform();
        const glm::vec3 anchorWorld = own->transform().TransformPoint(joint.anchor);
        if (joint.autoConfigureConnectedAnchor) {
            // Puts the connected anchor where the joint's own anchor is now, so that the joint
            // starts without tension. Without a connected body the value is a world position:
            // anchor (0, 1, 0) on an unscaled, unrotated body at (2, 0, 0) gives (2, 1, 0). The
            // result is written to the component.
            joint.connectedAnchor = other ? other->transform().InverseTransformPoint(anchorWorld) : anchorWorld;
        }
        const glm::vec3 connectedWorld = other ? other->transform().TransformPoint(joint.connectedAnchor) : joint.connectedAnchor;
        // Goes through Bullet's pose and not the transform's inverse, because frames in Bullet are
        // unscaled.
        btTransform frameOwn(btQuaternion::getIdentity(), poseA.inverse() * ToBt(anchorWorld));
        btRigidBody& connected = b ? *b->body : btTypedConstraint::getFixedBody();
        const btTransform poseB = b ? b->body->getWorldTransform() : btTransform::getIdentity();
        btTransform frameConnected(btQuaternion::getIdentity(), poseB.inverse() * ToBt(connectedWorld));
        // Rotation of the frames: the connected side's frame turned like the own body, so that
        // the spring's axes agree at rest.
        frameConnected.setRotation(poseB.getRotation().inverse() * poseA.getRotation());

        // The connected body is Bullet's first body and the joint's own the second, so code that
        // looks for a body's constraints has to check both sides.
        auto constraint = std::make_unique<btGeneric6DofSpring2Constraint>(connected, *a->body, frameConnected, frameOwn);
        if (auto* spring = dynamic_cast<SpringJoint*>(&joint)) {
            // Axes 0 to 2 are the linear ones; rotation gets no spring. With the equilibrium at 0
            // the spring pulls the two anchors together: stiffness 100 and a gap of 0.5 pull with
            // 50.
            for (int axis = 0; axis < 3; ++axis) {
                constraint->enableSpring(axis, true);
                constraint->setStiffness(axis, std::max(spring->spring, 0.0f));
                constraint->setDamping(axis, std::max(spring->damper, 0.0f));
                constraint->setEquilibriumPoint(axis, 0.0f);
            }
        }
        // Lower above upper leaves an axis free.
        constraint->setLinearLowerLimit(btVector3(1, 1, 1));
        constraint->setLinearUpperLimit(btVector3(-1, -1, -1));
        constraint->setAngularLowerLimit(btVector3(1, 1, 1));
        constraint->setAngularUpperLimit(btVector3(-1, -1, -1));
        // The second argument switches off collisions between the two joined bodies.
        dynamics_.addConstraint(constraint.get(), true);
        a->body->activate(true);
        if (b) b->body->activate(true);
        entry.constraint = std::move(constraint);
    }

    // ---- per step ----------------------------------------------------------------------------

    // Poses are compared only for transforms whose version moved; settings only at steps.
    void SyncCollider(ColliderEntry& entry, bool checkSettings) {
        Collider& collider = *entry.collider;
        // Becoming a trigger, or ceasing to be one, moves the collider between the body's shape
        // and an object of its own. That is more than a new shape, so it is placed again.
        if (entry.builtTrigger != collider.isTrigger) {
            entry.resolved = false;
            structureDirty_ = true;
            return;
        }
        const Transform& t = *entry.transform;
        const std::uint64_t version = t.worldVersion();
        if (version == entry.syncedVersion && (!checkSettings || entry.built == collider.shape())) return;
        entry.syncedVersion = version;
        if (entry.body) {
            // A body child: its place in the compound changes only with its settings, its scale
            // or a pose of its own relative to the body.
            const Transform& bodyTransform = entry.body->rb->transform();
            const bool ownObject = &t == &bodyTransform;
            // Compared with a tolerance, since the relative pose is recomputed from world matrices
            // as the body moves. Rounding alone would fail an exact test and rebuild the body over
            // and over.
            const bool shifted = !ownObject && !NearlyEqual(RelativeTo(bodyTransform, t), entry.synced);
            if (!(entry.built == collider.shape()) || shifted || entry.builtScale != t.lossyScale()) {
                entry.body->shapeDirty = true;
                structureDirty_ = true;
            }
            return;
        }
        glm::mat4 m = t.localToWorldMatrix();
        if (m == entry.synced && entry.built == collider.shape()) return;
        EnsureStandalone(entry);
    }

    void SyncBody(BodyEntry& entry) {
        // A body waiting for its rebuild takes the transform's pose there.
        if (!entry.body || entry.shapeDirty) return;
        const Transform& t = entry.rb->transform();
        const std::uint64_t version = t.worldVersion();
        if (version == entry.syncedVersion) return;
        entry.syncedVersion = version;
        glm::mat4 m = t.localToWorldMatrix();
        if (m == entry.synced) return;
        entry.synced = m;
        for (ColliderEntry* child : entry.colliders) {
            // A scaled parent changes the children's shapes, which a new pose cannot express, so
            // the body is rebuilt instead of moved.
            if (child->builtScale != child->collider->transform().lossyScale()) {
                entry.shapeDirty = true;
                structureDirty_ = true;
                return;
            }
        }
        // Moved by code: a teleport for a dynamic body; a kinematic body derives its velocity
        // from the move when the step saves its state.
        btTransform pose = ToBt(t.position(), t.rotation());
        btRigidBody& body = *entry.body;
        body.setWorldTransform(pose);
        // A kinematic body keeps its old interpolation pose, as the difference is what gives it a
        // velocity to push others with. For a dynamic body both are set: it jumps, and keeps the
        // velocity it had.
        if (!entry.builtKinematic) {
            body.setInterpolationWorldTransform(pose);
            body.activate(true);
        }
        dynamics_.updateSingleAabb(&body);
    }

    void ApplyMoves() {
        for (auto& [rb, entry] : bodies_) {
            entry->moved = false;
            auto& state = entry->rb->state();
            if (!state.movePosition && !state.moveRotation) continue;
            // The request is left in the state and is applied in the first step in which the body
            // is live.
            if (!entry->body || !entry->inWorld) continue;
            btTransform pose = entry->body->getWorldTransform();
            // Only the requested part is replaced, so a body moved without a rotation keeps the
            // one it has.
            if (state.movePosition) pose.setOrigin(ToBt(*state.movePosition));
            if (state.moveRotation) pose.setRotation(ToBt(*state.moveRotation));
            state.movePosition.reset();
            state.moveRotation.reset();
            entry->body->setWorldTransform(pose);
            if (!entry->builtKinematic) entry->body->setInterpolationWorldTransform(pose);
            entry->body->activate(true);
            entry->moved = true;
        }
    }

    void WriteBack() {
        bool wrote = false;
        for (auto& [rb, entry] : bodies_) {
            if (!entry->body || !entry->inWorld) continue;
            const bool dynamic = !entry->builtKinematic && entry->body->isActive();
            // Sleeping bodies have not moved, and the pose of a kinematic body comes from its
            // transform in the first place. The exception is a move requested for this step, which
            // the transform does not know yet.
            if (!dynamic && !entry->moved) continue;
            const btTransform& pose = entry->body->getWorldTransform();
            Transform& t = entry->rb->transform();
            t.setPosition(FromBt(pose.getOrigin()));
            t.setRotation(FromBt(pose.getRotation()));
            // Records the pose just written, so that the next SyncBody does not take it for a move
            // made by code and teleport the body.
            entry->synced = t.localToWorldMatrix();
            entry->syncedVersion = t.worldVersion();
            wrote = true;
        }
        // Colliders below a written body moved too; the next query compares them again.
        if (!wrote) syncedEpoch_ = Transform::poseEpoch();
    }

    void DropPairsOf(const Collider* collider) {
        for (auto it = contacts_.begin(); it != contacts_.end();) {
            if (it->first.a == collider || it->first.b == collider) it = contacts_.erase(it);
            else ++it;
        }
    }

    // Linear velocity only; spin adds nothing. A collider without a body counts as standing still.
    glm::vec3 VelocityOf(const Collider* collider) const {
        Rigidbody* owner = OwnerOf(collider);
        BodyEntry* entry = owner ? BodyOf(owner) : nullptr;
        return entry ? entry->velocityBeforeStep : glm::vec3(0.0f);
    }

    // Gathers the touching pairs of this step, compares them with the previous step's to tell
    // enter, stay and exit, and only then calls listeners. The messages are complete before the
    // first call, because a listener may destroy or add colliders and so change what is being
    // walked through.
    void RaiseContacts() {
        std::map<PairKey, PairInfo> current;
        const int manifolds = dispatcher_.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            btPersistentManifold* manifold = dispatcher_.getManifoldByIndexInternal(i);
            const btCollisionObject* o0 = manifold->getBody0();
            const btCollisionObject* o1 = manifold->getBody1();
            const bool compound0 = o0->getCollisionShape()->isCompound();
            const bool compound1 = o1->getCollisionShape()->isCompound();
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.getDistance() > kTouching) continue;
                ColliderEntry* e0 = EntryAt(o0, compound0 ? point.m_index0 : -1);
                ColliderEntry* e1 = EntryAt(o1, compound1 ? point.m_index1 : -1);
                // Pairs without a listener on either side end here and never reach contacts_. A
                // listener added while two colliders already touch therefore gets an enter message
                // first.
                if (!e0 || !e1 || e0 == e1 || (!Listens(*e0) && !Listens(*e1))) continue;
                Collider* c0 = e0->collider;
                Collider* c1 = e1->collider;
                const bool swapped = c1 < c0;
                PairKey key{swapped ? c1 : c0, swapped ? c0 : c1};
                auto [it, added] = current.try_emplace(key);
                PairInfo& info = it->second;
                if (added) {
                    info.a = const_cast<Collider*>(key.a);
                    info.b = const_cast<Collider*>(key.b);
                    info.trigger = c0->isTrigger || c1->isTrigger;
                }
                // A pair keeps at most 16 points, taken in Bullet's order. Trigger pairs keep
                // none, as their messages carry only the other collider.
                if (!info.trigger && info.onA.size() < 16) {
                    ContactPoint contact;
                    // m_normalWorldOnB points from B toward A (object 0).
                    btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                    contact.point = FromBt(swapped ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
                    contact.normal = FromBt(normal);
                    contact.separation = point.getDistance();
                    info.onA.push_back(contact);
                }
            }
        }

        enum class Phase { Enter, Stay, Exit };
        struct Message {
            Phase phase;
            bool trigger;
            Ref<Collider> self, other;
            std::vector<ContactPoint> contacts;
            glm::vec3 relativeVelocity{0.0f};
        };
        std::vector<Message> messages;
        auto queue = [&](Phase phase, const PairInfo& info) {
            Collider* a = info.a.get();
            Collider* b = info.b.get();
            if (!a || !b) return;
            glm::vec3 va = VelocityOf(a), vb = VelocityOf(b);
            // Each side gets the message from its own view. If `a` falls at (0, -5, 0) onto a
            // static `b`, then `a` gets (0, -5, 0) and `b` gets (0, 5, 0), with the contact
            // normals reversed likewise.
            Message toA{phase, info.trigger, info.a, info.b, info.onA, va - vb};
            Message toB{phase, info.trigger, info.b, info.a, {}, vb - va};
            for (auto contact : info.onA) {
                contact.normal = -contact.normal;
                toB.contacts.push_back(contact);
            }
            messages.push_back(std::move(toA));
            messages.push_back(std::move(toB));
        };
        for (auto& [key, info] : current) queue(contacts_.count(key) ? Phase::Stay : Phase::Enter, info);
        // An exit message carries the contact points of the last step in which the pair touched,
        // as there are none now.
        for (auto& [key, info] : contacts_) {
            if (!current.count(key)) queue(Phase::Exit, info);
        }
        // Replaced before the calls, so that a listener removing a collider drops its pairs from
        // the new set and no exit follows for it in the next step.
        contacts_ = std::move(current);

        for (auto& message : messages) {
            Collider* self = message.self.get();
            Collider* other = message.other.get();
            // An earlier listener in this loop may have destroyed either collider, so both are
            // checked again for each message.
            if (!self || !other) continue;
            Collision collision;
            if (!message.trigger) {
                collision.collider = other;
                collision.rigidbody = OwnerOf(other);
                collision.relativeVelocity = message.relativeVelocity;
                collision.contacts = std::move(message.contacts);
            }
            Deliver(*self, [&](CollisionListener& listener) {
                switch (message.phase) {
                    case Phase::Enter:
                        if (message.trigger) listener.OnTriggerEnter(*other);
                        else listener.OnCollisionEnter(collision);
                        break;
                    case Phase::Stay:
                        if (message.trigger) listener.OnTriggerStay(*other);
                        else listener.OnCollisionStay(collision);
                        break;
                    case Phase::Exit:
                        if (message.trigger) listener.OnTriggerExit(*other);
                        else listener.OnCollisionExit(collision);
                        break;
                }
            });
        }
    }

    template <typename Call>
    void Deliver(Collider& self, Call&& call) {
        // Both targets are fixed before the first call: the collider's own object, then the body's
        // if that is a different one. The first listener may destroy the body's object, hence
        // references instead of pointers.
        std::array<Ref<SceneObject>, 2> targets{Ref<SceneObject>(&self.gameObject()), Ref<SceneObject>()};
        if (Rigidbody* owner = OwnerOf(&self); owner && &owner->gameObject() != &self.gameObject()) {
            targets[1] = &owner->gameObject();
        }
        for (auto& target : targets) DeliverTo(target, call);
    }

    template <typename Call>
    static void DeliverTo(const Ref<SceneObject>& target, Call&& call) {
        DeliverToListeners<CollisionListener>(target.get(), "Physics message", call);
    }

    // Bullet breaks on the impulse of one step; read each step, so a breakForce written while the
    // joint holds applies at once without rebuilding it from the stretched pose.
    void SetBreakThresholds(float dt) {
        for (auto& [joint, entry] : joints_) {
            if (!entry->constraint) continue;
            // A force becomes an impulse by the step length: 500 at a step of 0.02 breaks above an
            // impulse of 10. A negative force counts as 0, and an infinite one never breaks.
            const float force = entry->joint->breakForce;
            entry->constraint->setBreakingImpulseThreshold(
                std::isfinite(force) ? std::max(force, 0.0f) * dt : std::numeric_limits<btScalar>::infinity());
        }
    }

    void BreakJoints() {
        // The joint with a way to ask whether it still exists. A listener told of one broken joint
        // may destroy another that is waiting in the list.
        struct Broken {
            Joint* joint;
            std::weak_ptr<const Lifetime> life;
            bool alive() const {
                auto l = life.lock();
                return l && l->alive;
            }
        };
        std::vector<Broken> broken;
        for (auto& [joint, entry] : joints_) {
            // Bullet switches off a constraint whose impulse went past its threshold, which is the
            // only sign of a break here. They are collected first, since listeners and Destroy may
            // change joints_ during the walk.
            if (entry->constraint && !entry->constraint->isEnabled()) {
                dynamics_.removeConstraint(entry->constraint.get());
                entry->constraint.reset();
                entry->broken = true;
                broken.push_back(Broken{entry->joint, entry->joint->lifetime()});
            }
        }
        for (const Broken& item : broken) {
            if (!item.alive()) continue;
            const float force = item.joint->breakForce;
            DeliverTo(Ref<SceneObject>(&item.joint->gameObject()), [force](CollisionListener& l) { l.OnJointBreak(force); });
            // Asked again, because the listener just called may have destroyed the joint itself.
            if (item.alive()) vanta::Destroy(item.joint);
        }
    }

    Engine* engine_;
    Engine::HookId stepHook_ = 0;
    // The order of these five matters: dynamics_ holds pointers to the four before it, so it must
    // be built after them and destroyed before them.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld dynamics_{&dispatcher_, &broadphase_, &solver_, &config_};
    // The entries are held by pointer, so their addresses stay the same when the map grows;
    // Bullet's user pointers and the bodies' lists depend on that.
    std::unordered_map<const Collider*, std::unique_ptr<ColliderEntry>> colliders_;
    std::unordered_map<const Rigidbody*, std::unique_ptr<BodyEntry>> bodies_;
    std::unordered_map<const Joint*, std::unique_ptr<JointEntry>> joints_;
    // The pairs that touched in the last step, and thus the memory that tells an enter from a
    // stay.
    std::map<PairKey, PairInfo> contacts_;
    bool structureDirty_ = false;
    std::uint64_t syncedEpoch_ = ~0ull;
    std::uint64_t queryStamp_ = 0;
};

PerEngine<World> g_world;

// The Add functions go through Ensure and the rest through Current. Each accepts a null world:
// changes then do nothing, and queries report nothing.
World* Current() { return g_world.Current(); }
World* Ensure() { return g_world.Ensure(); }

}  // namespace

void AddCollider(Collider& collider) {
    if (World* w = Ensure()) w->AddCollider(collider);
}
void RemoveCollider(Collider& collider) {
    if (World* w = Current()) w->RemoveCollider(collider);
}
void AddBody(Rigidbody& body) {
    if (World* w = Ensure()) w->AddBody(body);
}
void RemoveBody(Rigidbody& body) {
    if (World* w = Current()) w->RemoveBody(body);
}
void BodySettingsChanged(Rigidbody& body) {
    if (World* w = Current()) w->BodySettingsChanged(body);
}
void AddJoint(Joint& joint) {
    if (World* w = Ensure()) w->AddJoint(joint);
}
void RemoveJoint(Joint& joint) {
    if (World* w = Current()) w->RemoveJoint(joint);
}
void JointChanged(Joint& joint) {
    if (World* w = Current()) w->JointChanged(joint);
}

bool ColliderAabb(const Collider& collider, glm::vec3& low, glm::vec3& high) {
    World* w = Current();
    return w && w->ColliderAabb(collider, low, high);
}

// On false the two outputs are left untouched, and the caller has to fall back on its own values.
// The same holds for GetPose.
bool GetVelocity(const Rigidbody& rb, glm::vec3& linear, glm::vec3& angular) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    linear = FromBt(body->getLinearVelocity());
    angular = FromBt(body->getAngularVelocity());
    return true;
}

// A null pointer leaves that velocity as it is, so one of the two can be set alone. The body is
// woken, since a sleeping one would ignore its new velocity.
bool SetVelocity(Rigidbody& rb, const glm::vec3* linear, const glm::vec3* angular) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    if (linear) body->setLinearVelocity(ToBt(*linear));
    if (angular) body->setAngularVelocity(ToBt(*angular));
    body->activate(true);
    return true;
}

bool GetPose(const Rigidbody& rb, glm::vec3& position, glm::quat& rotation) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    position = FromBt(body->getWorldTransform().getOrigin());
    rotation = FromBt(body->getWorldTransform().getRotation());
    return true;
}

// Moves the Bullet body only; the transform is not written here. Both poses are set, so the jump
// is not read as motion.
bool SetPose(Rigidbody& rb, const glm::vec3& position, const glm::quat& rotation) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    btTransform pose = ToBt(position, rotation);
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    body->activate(true);
    return true;
}

bool ApplyForce(Rigidbody& rb, const glm::vec3& force, ForceMode mode, bool torque) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    // True means handled, not moved: a kinematic body takes no forces, and the caller needs no
    // fallback.
    if (rb.isKinematic()) return true;
    const btVector3 f = ToBt(force);
    // Acceleration is turned into a force by the mass: 3 on a body of mass 4 is applied as 12 and
    // speeds it up by 3 per second. Force and Acceleration add up until the next step, while
    // Impulse and VelocityChange alter the velocity at once.
    const float mass = body->getInvMass() > 0.0f ? 1.0f / body->getInvMass() : 0.0f;
    body->activate(true);
    if (torque) {
        switch (mode) {
            case ForceMode::Force: body->applyTorque(f); break;
            // Bullet stores the inverse inertia in world axes; inverting it gives the torque that
            // produces this angular acceleration whatever the body's shape.
            case ForceMode::Acceleration: body->applyTorque(body->getInvInertiaTensorWorld().inverse() * f); break;
            case ForceMode::Impulse: body->applyTorqueImpulse(f); break;
            case ForceMode::VelocityChange: body->setAngularVelocity(body->getAngularVelocity() + f); break;
        }
        return true;
    }
    switch (mode) {
        case ForceMode::Force: body->applyCentralForce(f); break;
        case ForceMode::Acceleration: body->applyCentralForce(f * mass); break;
        case ForceMode::Impulse: body->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: body->setLinearVelocity(body->getLinearVelocity() + f); break;
    }
    return true;
}

bool IsSleeping(const Rigidbody& rb) {
    World* w = Current();
    btRigidBody* body = w ? w->LiveBody(rb) : nullptr;
    return body && body->getActivationState() == ISLAND_SLEEPING;
}

void WakeUp(Rigidbody& rb) {
    World* w = Current();
    if (btRigidBody* body = w ? w->LiveBody(rb) : nullptr) body->activate(true);
}

void SetGravity(const glm::vec3& gravity) {
    g_gravity = gravity;
    if (World* w = Current()) w->SetGravity(gravity);
}

glm::vec3 Gravity() { return g_gravity; }

void Sync() {
    if (World* w = Current()) w->Sync(false);
}

bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, std::int32_t mask) {
    World* w = Current();
    return w && w->Raycast(ray, hit, maxDistance, mask);
}

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, std::int32_t mask) {
    World* w = Current();
    return w ? w->RaycastAll(ray, maxDistance, mask) : std::vector<RaycastHit>{};
}

std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, std::int32_t mask) {
    World* w = Current();
    // The negated comparison also catches NaN. A radius of 0 is allowed and becomes a tiny sphere,
    // so it works as a test for a point.
    if (!w || !(radius >= 0.0f) || !std::isfinite(radius)) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    return w->Overlapping(sphere, ToBt(center, glm::quat(1, 0, 0, 0)), mask);
}

std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& orientation,
                                  std::int32_t mask) {
    World* w = Current();
    if (!w) return {};
    glm::vec3 half = glm::max(glm::abs(halfExtents), glm::vec3(1e-4f));
    // The three values are positive after the line above, so an infinite one cannot be cancelled
    // out and a single test of the sum is enough.
    if (!std::isfinite(half.x + half.y + half.z)) return {};
    btBoxShape box(ToBt(half));
    return w->Overlapping(box, ToBt(center, glm::normalize(orientation)), mask);
}

}  // namespace vanta::physics
