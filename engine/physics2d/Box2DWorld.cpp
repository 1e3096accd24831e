// The 2D world on Box2D. This is the only file that sees a Box2D type; ToB2/FromB2 convert at the
// border.
//
// Layout in Box2D terms: every Rigidbody2D is a b2Body; a collider without a body gets a static
// b2Body of its own at its transform. A collider's fixtures (one, or one per triangle of a concave
// outline) sit on the body that carries it, in that body's frame; fixture user data leads back to
// our entries. Joints to the world hang on one fixture-less static ground body.
//
// Box2D must not be changed while it steps or runs a query callback; nothing here does: contacts,
// triggers and breaks are read after the step and delivered from our own lists.
#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PerEngine.h"
#include "engine/core/Time.h"
#include "engine/math/VectorMath.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/Listeners.h"
#include "engine/scene/SceneObject.h"

namespace vanta::physics2d {
namespace {

b2Vec2 ToB2(const glm::vec2& v) { return b2Vec2(v.x, v.y); }
glm::vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }
b2BodyType ToB2(RigidbodyType2D type) {
    switch (type) {
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: return b2_staticBody;
        // Falls out to the return below, so a value outside the enum also ends up as a dynamic
        // body.
        case RigidbodyType2D::Dynamic: break;
    }
    return b2_dynamicBody;
}

// Kept outside World so that gravity set before a world exists is not lost: the World constructor
// reads it from here.
glm::vec2 g_gravity{0.0f, -9.81f};

// Rays without an end stop here: long enough for any scene, short enough for float precision.
constexpr float kLongestRay = 10000.0f;
// Points closer than this are one point to Box2D (it welds them), so outlines are cleaned first.
constexpr float kWeld = 0.5f * b2_linearSlop;
// Box2D refuses shapes without area.
constexpr float kSmallestArea = 1e-6f;
// Lower bound for circle radii and for the half extents of boxes, so a size of zero still gives
// Box2D something to work with.
constexpr float kSmallestExtent = 1e-3f;
// Solver passes per step: more of them make stacks and joints stiffer and cost time.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// The plane is x and y; z is dropped here and left alone when poses are written back.
b2Vec2 PlanePosition(const Transform& t) {
    const glm::vec3 p = t.position();
    return b2Vec2(p.x, p.y);
}

// A transform's pose in the plane. Shapes and joints are laid out against this rather than the
// b2Body's pose, which lags behind a transform moved by code until the next sync.
b2Transform FrameOf(const Transform& t) { return b2Transform(PlanePosition(t), b2Rot(PlaneAngleOf(t))); }

bool LayerIn(const Collider2D& collider, std::int32_t mask) { return collider.gameObject().InLayerMask(mask); }

bool Finite(const glm::vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A child's pose in its body's frame, which only changes when the child moves on the body.
glm::mat4 RelativeTo(const Transform& body, const Transform& child) {
    // The qualified name is needed: this function hides the matrix version of the same name from
    // plain lookup.
    return vanta::RelativeTo(body.localToWorldMatrix(), child.localToWorldMatrix());
}

// Turn at b on the way from a to c: positive to the left, negative to the right, zero straight on.
// For (0,0), (1,0), (1,1) it is 1, which is also twice the area of that triangle.
float Cross(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) { return b2Cross(b - a, c - b); }

// Shoelace sum: positive for a counter-clockwise outline, negative for a clockwise one. The unit
// square gives 1 or -1. An empty outline gives 0, since the loop with its modulo does not run.
float SignedArea(const std::vector<b2Vec2>& outline) {
    float area = 0.0f;
    for (std::size_t i = 0; i < outline.size(); ++i) area += b2Cross(outline[i], outline[(i + 1) % outline.size()]);
    return 0.5f * area;
}

// Drops points Box2D would weld and points on a straight line between their neighbours.
std::vector<b2Vec2> Cleaned(std::vector<b2Vec2> outline) {
    bool changed = true;
    // Repeated until a pass removes nothing, because dropping a point gives its neighbours new
    // neighbours. It stops at two points, so the result can be too short for a polygon and callers
    // must check its size.
    while (changed && outline.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < outline.size() && outline.size() >= 3; ++i) {
            const b2Vec2& prev = outline[(i + outline.size() - 1) % outline.size()];
            const b2Vec2& next = outline[(i + 1) % outline.size()];
            const b2Vec2& point = outline[i];
            // The cross product grows with the square of the edge length, so the straightness
            // limit does too: edges of 100 allow 0.01, edges of 1 or less allow 1e-6.
            const float edge = std::max((point - prev).Length(), (next - point).Length());
            if (b2DistanceSquared(point, prev) < kWeld * kWeld ||
                std::abs(Cross(prev, point, next)) <= 1e-6f * std::max(edge * edge, 1.0f)) {
                // `prev`, `next` and `point` refer into the vector and must not be used after
                // this.
                outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                // Looks at the same index again, now holding the next point. At i = 0 the unsigned
                // value wraps and the loop's ++i brings it back to 0.
                --i;
            }
        }
    }
    return outline;
}

// Two segments cross when the ends of each lie strictly on opposite sides of the other. For
// (0,0)-(2,2) and (0,2)-(2,0) the sides are -4, 4 and 4, -4, so they cross. A zero, meaning an end
// that touches the other line, counts as no crossing.
bool SegmentsCross(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c, const b2Vec2& d) {
    auto side = [](const b2Vec2& p, const b2Vec2& q, const b2Vec2& r) { return b2Cross(q - p, r - p); };
    const float d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

bool SelfCrossing(const std::vector<b2Vec2>& outline) {
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Starts two edges on, because neighbouring edges share a point. Each pair of edges is
        // compared once, so the cost grows with the square of the point count.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsCross(outline[i], outline[(i + 1) % n], outline[j], outline[(j + 1) % n])) return true;
        }
    }
    return false;
}

// Expects a, b, c counter-clockwise. Points on the border count as inside, so a vertex lying on
// the cutting edge also stops an ear from being clipped.
bool InTriangle(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
    return b2Cross(b - a, p - a) >= 0.0f && b2Cross(c - b, p - b) >= 0.0f && b2Cross(a - c, p - c) >= 0.0f;
}

bool Convex(const std::vector<b2Vec2>& polygon) {
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Each corner must be a true left turn; a straight corner fails too. The outline must
        // therefore be counter-clockwise.
        if (Cross(polygon[i], polygon[(i + 1) % n], polygon[(i + 2) % n]) <= 0.0f) return false;
    }
    return true;
}

// Two counter-clockwise pieces sharing an edge as one, when that is convex and small enough for a
// Box2D polygon.
bool Merged(const std::vector<b2Vec2>& p, const std::vector<b2Vec2>& q, std::vector<b2Vec2>& out) {
    const std::size_t np = p.size(), nq = q.size();
    // The two shared points would otherwise be counted twice: a quad and a triangle join into 4 +
    // 3 - 2 = 5 points.
    if (np + nq - 2 > b2_maxPolygonVertices) return false;
    for (std::size_t i = 0; i < np; ++i) {
        // Exact comparison works here because the pieces hold unchanged copies of the same outline
        // points.
        for (std::size_t j = 0; j < nq; ++j) {
            // The shared edge runs the other way round in q.
            if (!(q[j] == p[(i + 1) % np] && q[(j + 1) % nq] == p[i])) continue;
            out.clear();
            // Walks all of p from the far end of the shared edge, then adds q's points beyond that
            // edge. With p = A B C and q = C B D the shared edge is B-C, and the result is C A B
            // D.
            for (std::size_t k = 0; k < np; ++k) out.push_back(p[(i + 1 + k) % np]);
            for (std::size_t k = 2; k < nq; ++k) out.push_back(q[(j + k) % nq]);
            // Decided on the first shared edge found. On false `out` may hold the rejected
            // outline, so callers must look at it after true alone.
            return Convex(out);
        }
    }
    return false;
}

// What Box2D takes without aborting: 3 to 8 points none of which it would weld, with an area.
bool Usable(const std::vector<b2Vec2>& piece) {
    // Written as a negated comparison so that an area that is NaN is refused as well. A clockwise
    // piece has a negative area and fails here too.
    if (piece.size() < 3 || piece.size() > b2_maxPolygonVertices || !(SignedArea(piece) > kSmallestArea)) return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        // Compares all pairs, not just neighbours, since two points that are far apart along the
        // outline can still lie close together.
        for (std::size_t j = i + 1; j < piece.size(); ++j) {
            if (b2DistanceSquared(piece[i], piece[j]) < kWeld * kWeld) return false;
        }
    }
    return true;
}

// Fewer, larger pieces: fewer fixtures, and fewer inner edges for sliding shapes to catch on.
void MergeConvex(std::vector<std::vector<b2Vec2>>& pieces) {
    std::vector<b2Vec2> joined;
    // Starts over after each join, because the larger piece can now fit ones it was compared with
    // before. It ends because each join leaves one piece fewer.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < pieces.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < pieces.size() && !merged; ++b) {
                if (!Merged(pieces[a], pieces[b], joined)) continue;
                pieces[a] = joined;
                // b is greater than a, so erasing b leaves the joined piece at index a in place.
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
        }
    }
}

// Convex pieces of a counter-clockwise outline without crossings: the outline itself when it is
// convex and small enough for one Box2D polygon, else its triangles (ear clipping) merged back
// into convex pieces.
std::vector<std::vector<b2Vec2>> ConvexPieces(const std::vector<b2Vec2>& outline) {
    if (outline.size() <= b2_maxPolygonVertices && Convex(outline)) return {outline};

    std::vector<std::vector<b2Vec2>> pieces;
    std::vector<b2Vec2> rest = outline;
    // Each round cuts off one corner whose triangle holds no other point, then searches again from
    // the start; n points take n - 3 rounds.
    while (rest.size() > 3) {
        bool clipped = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const b2Vec2& a = rest[(i + rest.size() - 1) % rest.size()];
            const b2Vec2& b = rest[i];
            const b2Vec2& c = rest[(i + 1) % rest.size()];
            if (Cross(a, b, c) <= 0.0f) continue;  // a reflex corner is no ear
            bool empty = true;
            for (const b2Vec2& p : rest) {
                // Compared by address: the triangle's own corners lie on its border and would
                // otherwise count as inside.
                if (&p == &a || &p == &b || &p == &c) continue;
                if (InTriangle(p, a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            // A sliver is cut off without becoming a piece, as Box2D would not take it. The push
            // has to come before the erase, which invalidates a, b and c.
            if (std::abs(0.5f * Cross(a, b, c)) > kSmallestArea) pieces.push_back({a, b, c});
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        // No ear found, for example because rounding spoiled the outline. The empty result leaves
        // the collider without fixtures and BuildFixtures logs it.
        if (!clipped) return {};
    }
    if (rest.size() == 3 && std::abs(SignedArea(rest)) > kSmallestArea) pieces.push_back(rest);
    // An L of (0,0), (2,0), (2,1), (1,1), (1,2), (0,2) is clipped into four triangles, which join
    // here into two quads. Those two stay apart, since together they would have the reflex corner
    // at (1,1).
    MergeConvex(pieces);
    return pieces;
}

struct BodyEntry;

// The world's record of one collider. World holds it through a unique_ptr, so its address stays
// the same while the map grows; fixture user data and the carrier's list rely on that.
struct ColliderEntry {
    Collider2D* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's, fixed for its life
    Collider2DShape built;
    // The scale is baked into the fixtures' points, so a different one means building them again.
    glm::vec3 builtScale{0.0f};
    bool builtTrigger = false;
    bool shapeBuilt = false;               // fixtures were made for `built` (perhaps none: refused)
    std::vector<b2Fixture*> fixtures;  // on `body`'s b2Body, or on `standalone`
    b2Body* standalone = nullptr;      // its own static body when no Rigidbody2D carries it
    BodyEntry* body = nullptr;         // the body carrying it
    // The component behind the carrier, for query hits and messages; null for a standalone
    // collider.
    Rigidbody2D* owner = nullptr;
    glm::mat4 synced{0.0f};  // world matrix (standalone) or matrix relative to the body
    // The transform's worldVersion() at the last sync; an equal number lets the sync skip the
    // matrix work.
    std::uint64_t syncedVersion = 0;
    // False sends the entry through Place at the next Resolve.
    bool resolved = false;
    // Keeps the bad-outline warning to one per entry, however often the fixtures are rebuilt.
    bool warned = false;
    // The starting value differs from the keys Listens works out, so the first call does scan for
    // listeners.
    std::size_t listenerKey = ~std::size_t(0);
    bool listens = false;
    // Number of the last query that reported this collider, which keeps a collider of several
    // fixtures from being reported twice.
    std::uint64_t stamp = 0;
};

// The world's record of one Rigidbody2D. `body` stays null from AddBody until the next Resolve
// creates it.
struct BodyEntry {
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    std::vector<ColliderEntry*> colliders;
    // The world matrix and version the b2Body last agreed with; a difference means code moved the
    // transform.
    glm::mat4 synced{0.0f};
    std::uint64_t syncedVersion = 0;
    // Set whenever fixtures come or go, and cleared by ApplyMass.
    bool massDirty = true;
    bool moved = false;           // a MovePosition/MoveRotation was applied this step
    bool restoreVelocity = false;  // a kinematic move lent the body a velocity for one step
    b2Vec2 savedLinear{0.0f, 0.0f};
    float savedAngular = 0.0f;
    b2Vec2 movedTo{0.0f, 0.0f};
    float movedAngle = 0.0f;
    // Messages report the speed of the approach, which the solver has already changed by the time
    // contacts are read.
    glm::vec2 stepVelocity{0.0f};  // before the last step
};

// The world's record of one joint. `built` is null while the joint waits for a body, was refused
// or has broken.
struct JointEntry {
    Joint2D* joint = nullptr;
    b2Joint* built = nullptr;
    bool dirty = true;
    // Stays set for the life of the entry, so a broken joint is not built again while it waits to
    // be destroyed.
    bool broken = false;
    bool warned = false;
};

// World fills it with the lower address as `a`, so one pair has one key.
struct PairKey {
    const Collider2D* a;
    const Collider2D* b;
    friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairHash {
    std::size_t operator()(const PairKey& key) const {
        const std::size_t a = std::hash<const void*>()(key.a), b = std::hash<const void*>()(key.b);
        // The result depends on the order of the two, which fits keys that are stored in a fixed
        // order.
        return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};

// One touching pair as the step left it, with what its messages need (read while the entries are
// known to be alive, before any listener runs).
struct PairInfo {
    // Held as Refs and tested again before use, since a listener may destroy either side before
    // its message is delivered.
    Ref<Collider2D> a, b;
    Ref<Rigidbody2D> bodyA, bodyB;
    glm::vec2 velocityA{0.0f}, velocityB{0.0f};
    bool trigger = false;
    std::vector<ContactPoint2D> onA;  // normals toward a
};
using PairMap = std::unordered_map<PairKey, PairInfo, PairHash>;

// Add calls just record a component and mark the structure dirty; the Box2D objects are made at
// the next Sync, when a step, a query or an access to a body needs them. Enabling many objects in
// a row is thus settled in one pass, whatever the order in which bodies, colliders and joints
// arrive.
class World {
public:
    explicit World(Engine& engine) : engine_(&engine), world_(ToB2(g_gravity)) {
        // The hook captures `this`, so the destructor takes it out again unless the engine itself
        // is shutting down.
        stepHook_ = engine.AddHook(FramePhase::FixedStep, [this] { Step(Time::fixedDeltaTime()); });
    }
    ~World() {
        if (!engine_->isShuttingDown()) engine_->RemoveHook(stepHook_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- components ------------------------------------------------------------------------

    void AddCollider(Collider2D& collider) {
        // An entry that already exists is kept and placed anew. No fixture is made yet: the body
        // that will carry the collider may not have been added.
        auto& entry = colliders_[&collider];
        if (!entry) entry = std::make_unique<ColliderEntry>();
        entry->collider = &collider;
        entry->transform = &collider.transform();
        entry->resolved = false;
        structureDirty_ = true;
    }

    void RemoveCollider(Collider2D& collider) {
        auto it = colliders_.find(&collider);
        if (it == colliders_.end()) return;
        ColliderEntry& entry = *it->second;
        // Must come before Unlink: it finds the carrier through entry.body, which Unlink clears.
        DestroyFixtures(entry);
        Unlink(entry);
        if (entry.standalone) world_.DestroyBody(entry.standalone);
        // The pair keys hold this collider's address, so they go with it. That is also why no Exit
        // message follows.
        DropPairsOf(&collider);
        colliders_.erase(it);
    }

    void AddBody(Rigidbody2D& rb) {
        auto& entry = bodies_[&rb];
        if (!entry) entry = std::make_unique<BodyEntry>();
        entry->rb = &rb;
        // A new body may take over colliders that stood alone or hung on a body higher up, so all
        // colliders look for their carrier again.
        MarkStructureChanged();
    }

    void RemoveBody(Rigidbody2D& rb) {
        auto it = bodies_.find(&rb);
        if (it == bodies_.end()) return;
        BodyEntry& entry = *it->second;
        // The motion is saved into the component, so a body that is enabled again goes on with it.
        // Box2D counts angles in radians, the component in degrees.
        if (b2Body* body = entry.body) {
            auto& state = rb.state();
            state.velocity = FromB2(body->GetLinearVelocity());
            state.angularVelocity = glm::degrees(body->GetAngularVelocity());
            // Box2D destroys a body's joints along with it, so they are taken down first;
            // otherwise `built` would point at freed joints.
            DetachJointsOf(body);
            // Box2D destroys the fixtures with the body; the colliders find their new carrier.
            for (ColliderEntry* child : entry.colliders) {
                child->fixtures.clear();
                child->body = nullptr;
                child->shapeBuilt = false;
            }
            world_.DestroyBody(body);
        }
        // Queries and messages read `owner`, so it must not outlive the component either.
        for (auto& [collider, c] : colliders_) {
            if (c->body == &entry || c->owner == &rb) {
                c->body = nullptr;
                c->owner = nullptr;
            }
        }
        // FindBody accepts only bodies in this map, so after the erase the colliders resolve to a
        // body higher up or stand alone.
        bodies_.erase(it);
        MarkStructureChanged();
    }

    void BodySettingsChanged(Rigidbody2D& rb) {
        BodyEntry* entry = BodyOf(&rb);
        // A body that is not built yet needs nothing here: CreateBody reads the settings when its
        // turn comes.
        if (entry && entry->body) ApplyBodySettings(*entry);
    }

    void AddJoint(Joint2D& joint) {
        auto& entry = joints_[&joint];
        if (!entry) entry = std::make_unique<JointEntry>();
        entry->joint = &joint;
        entry->dirty = true;
        structureDirty_ = true;
    }

    void RemoveJoint(Joint2D& joint) {
        auto it = joints_.find(&joint);
        if (it == joints_.end()) return;
        if (it->second->built) world_.DestroyJoint(it->second->built);
        joints_.erase(it);
    }

    void JointChanged(Joint2D& joint) {
        auto it = joints_.find(&joint);
        if (it == joints_.end()) return;
        it->second->dirty = true;
        structureDirty_ = true;
    }

    // Does not sync, so a joint still waiting to be built gives null.
    b2Joint* LiveJoint(const Joint2D& joint) {
        auto it = joints_.find(&joint);
        return it == joints_.end() ? nullptr : it->second->built;
    }

    BodyEntry* BodyOf(const Rigidbody2D* rb) const {
        auto it = bodies_.find(rb);
        return it == bodies_.end() ? nullptr : it->second.get();
    }
    // A body that is built (building it first when it waits).
    b2Body* LiveBody(const Rigidbody2D& rb) {
        BodyEntry* entry = BodyOf(&rb);
        if (!entry) return nullptr;
        // Lets a velocity or force given right after enabling reach a real b2Body. The pending
        // AddBody has marked the structure dirty, so this Sync does not return early.
        if (!entry->body) Sync(false);
        return entry->body;
    }

    void SetGravity(const glm::vec2& gravity) {
        world_.SetGravity(ToB2(gravity));
        for (auto& [rb, entry] : bodies_) {
            // A sleeping body is not simulated and would hang where it is under the new gravity.
            if (entry->body) entry->body->SetAwake(true);
        }
    }

    bool Contains(const Collider2D& collider, const glm::vec2& point) {
        Sync(false);
        ColliderEntry* entry = EntryOf(&collider);
        if (!entry) return false;
        // A concave outline consists of several fixtures; the point is inside when one of them
        // holds it.
        for (b2Fixture* fixture : entry->fixtures) {
            if (fixture->TestPoint(ToB2(point))) return true;
        }
        return false;
    }

    // ---- stepping ----------------------------------------------------------------------------

    void Sync(bool force) {
        // The usual way out for queries: no component was added or removed and no transform moved
        // since the last sync. Steps pass force, because changed collider settings raise neither
        // signal.
        if (!force && !structureDirty_ && Transform::poseEpoch() == syncedEpoch_) return;
        // First, so that the loops below meet bodies and fixtures that exist.
        Resolve();
        for (auto& [rb, entry] : bodies_) SyncBody(*entry);
        for (auto& [collider, entry] : colliders_) SyncCollider(*entry, force);
        Resolve();
        // Mass comes last, once the fixtures are final, so a body whose colliders changed several
        // times is worked out once.
        for (auto& [rb, entry] : bodies_) {
            if (entry->massDirty) ApplyMass(*entry);
        }
        syncedEpoch_ = Transform::poseEpoch();
    }

    void Step(float dt) {
        // Written so that a NaN step is refused along with zero and negative ones; 1 / dt below
        // depends on it.
        if (!(dt > 0.0f)) return;
        Sync(true);
        // Taken before the moves are applied and before the solver runs, so contact messages carry
        // the speeds from before the impact.
        for (auto& [rb, entry] : bodies_) {
            if (entry->body) entry->stepVelocity = FromB2(entry->body->GetLinearVelocity());
        }
        ApplyMoves(dt);
        world_.Step(dt, kVelocityIterations, kPositionIterations);
        // Order matters from here on: moved bodies are put on their targets, then transforms are
        // written, and only then do listeners run, so they see the poses of this step.
        EndMoves();
        WriteBack();
        RaiseContacts();
        BreakJoints(1.0f / dt);
    }

    // ---- queries -----------------------------------------------------------------------------

    ColliderEntry* EntryOf(const Collider2D* collider) const {
        auto it = colliders_.find(collider);
        return it == colliders_.end() ? nullptr : it->second.get();
    }
    static ColliderEntry* EntryOf(b2Fixture* fixture) {
        // BuildFixtures stored the entry's address here. The fixtures are destroyed before their
        // entry is erased, so the pointer holds.
        return reinterpret_cast<ColliderEntry*>(fixture->GetUserData().pointer);
    }
    Rigidbody2D* OwnerOf(const Collider2D* collider) const {
        ColliderEntry* entry = EntryOf(collider);
        return entry ? entry->owner : nullptr;
    }

    std::vector<RaycastHit2D> Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                      std::int32_t mask, bool all) {
        // A direction this short has no usable heading, and normalizing it would divide by nearly
        // zero.
        if (!Finite(origin) || !Finite(direction) || glm::length(direction) < 1e-6f) return {};
        // An infinite or NaN distance becomes the longest ray; a negative finite one is refused on
        // the next line.
        float length = std::isfinite(distance) ? std::min(distance, kLongestRay) : kLongestRay;
        if (!(length > 0.0f)) return {};
        Sync(false);
        const b2Vec2 from = ToB2(origin);
        const b2Vec2 to = ToB2(origin + glm::normalize(direction) * length);
        // Box2D aborts on a ray without length, as one far out can become in float rounding.
        if (!((to - from).LengthSquared() > 0.0f)) return {};

        struct Found {
            ColliderEntry* entry;
            b2Vec2 point, normal;
            float fraction;
        };
        struct Callback : b2RayCastCallback {
            std::int32_t mask;
            bool all;
            std::vector<Found> found;
            float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
                ColliderEntry* entry = EntryOf(fixture);
                if (!entry || !LayerIn(*entry->collider, mask)) return -1.0f;  // not there: go on
                // For a single hit the returned fraction cuts the ray off at this point, so a
                // later report lies no farther away and replaces the earlier one. For all hits, 1
                // keeps the full ray.
                if (!all) found.clear();
                found.push_back({entry, point, normal, fraction});
                return all ? 1.0f : fraction;
            }
        } callback;
        callback.mask = mask;
        callback.all = all;
        world_.RayCast(&callback, from, to);

        // Box2D reports in tree order; callers expect the nearest first, one hit per collider.
        std::stable_sort(callback.found.begin(), callback.found.end(),
                         [](const Found& a, const Found& b) { return a.fraction < b.fraction; });
        // A fresh number per query marks colliders as seen without a set to fill or clear. The
        // hits are sorted by now, so the one kept per collider is its nearest.
        const std::uint64_t stamp = ++queryStamp_;
        std::vector<RaycastHit2D> hits;
        for (const Found& found : callback.found) {
            if (found.entry->stamp == stamp) continue;
            found.entry->stamp = stamp;
            RaycastHit2D hit;
            hit.point = FromB2(found.point);
            hit.normal = FromB2(found.normal);
            hit.fraction = found.fraction;
            // The fraction is relative to the clamped length: 0.25 on a ray of 40 is a distance of
            // 10.
            hit.distance = found.fraction * length;
            hit.collider = found.entry->collider;
            hit.rigidbody = found.entry->owner;
            hit.transform = found.entry->owner ? &found.entry->owner->transform() : &found.entry->collider->transform();
            hits.push_back(std::move(hit));
            if (!all) break;
        }
        return hits;
    }

    // `size` depends on the probe: a circle takes its radius from x, a box its full width and
    // height, a point ignores it. The angle is in degrees. Without `all` the search ends at the
    // first collider found.
    std::vector<Collider2D*> Overlap(Probe probe, const glm::vec2& center, const glm::vec2& size, float angle,
                                     std::int32_t mask, bool all) {
        if (!Finite(center) || !Finite(size) || !std::isfinite(angle)) return {};
        if (probe == Probe::Circle && size.x < 0.0f) return {};
        Sync(false);
        b2CircleShape circle;
        b2PolygonShape box;
        const b2Shape* shape = nullptr;
        b2Transform pose(ToB2(center), b2Rot(glm::radians(angle)));
        b2AABB area;
        switch (probe) {
            case Probe::Point:
                // A point has no extent, so the search area is widened a little around it; the
                // exact test is TestPoint in the callback.
                area.lowerBound = ToB2(center) - b2Vec2(kWeld, kWeld);
                area.upperBound = ToB2(center) + b2Vec2(kWeld, kWeld);
                break;
            case Probe::Circle:
                circle.m_radius = std::max(size.x, kSmallestExtent);
                shape = &circle;
                break;
            case Probe::Box:
                // Box2D wants half extents: a width of 4 becomes 2. A negative size counts as its
                // absolute value.
                box.SetAsBox(std::max(std::abs(size.x) * 0.5f, kSmallestExtent), std::max(std::abs(size.y) * 0.5f, kSmallestExtent));
                shape = &box;
                break;
        }
        if (shape) shape->ComputeAABB(&area, pose, 0);

        struct Callback : b2QueryCallback {
            const b2Shape* shape;
            b2Transform pose;
            b2Vec2 point;
            std::int32_t mask;
            bool all;
            std::uint64_t stamp;
            std::vector<Collider2D*> out;
            bool ReportFixture(b2Fixture* fixture) override {
                ColliderEntry* entry = EntryOf(fixture);
                // Returning true means go on with the next fixture. The stamp skips the remaining
                // fixtures of a collider already reported.
                if (!entry || entry->stamp == stamp || !LayerIn(*entry->collider, mask)) return true;
                // The tree search compares boxes with a margin around the shapes, so each
                // candidate needs this exact test.
                const bool over = shape ? b2TestOverlap(shape, 0, fixture->GetShape(), 0, pose, fixture->GetBody()->GetTransform())
                                        : fixture->TestPoint(point);
                if (!over) return true;
                entry->stamp = stamp;
                out.push_back(entry->collider);
                // False ends the search, which is what a caller asking for one collider wants.
                return all;
            }
        } callback;
        callback.shape = shape;
        callback.pose = pose;
        callback.point = ToB2(center);
        callback.mask = mask;
        callback.all = all;
        callback.stamp = ++queryStamp_;
        world_.QueryAABB(&callback, area);
        return std::move(callback.out);
    }

private:
    // ---- structure ---------------------------------------------------------------------------

    void MarkStructureChanged() {
        structureDirty_ = true;
        for (auto& [collider, entry] : colliders_) entry->resolved = false;
        // Joints without a Box2D joint are tried again, since the body they waited for may have
        // arrived. Joints already built are left alone.
        for (auto& [joint, entry] : joints_) {
            if (!entry->built) entry->dirty = true;
        }
    }

    Rigidbody2D* FindBody(const Collider2D& collider) const {
        for (Transform* node = &collider.transform(); node; node = node->parent()) {
            if (auto* rb = node->gameObject().GetComponent<Rigidbody2D>()) {
                // Being in the map stands for being enabled, so a body that is not in the world is
                // passed over and the search goes on upward.
                if (bodies_.count(rb)) return rb;
            }
        }
        return nullptr;
    }

    void Resolve() {
        if (!structureDirty_) return;
        // Cleared before the work, so a change flagged while it runs is kept for the next Resolve.
        structureDirty_ = false;
        // Bodies first, then colliders, which need a b2Body to sit on, then joints, which are put
        // off when a body is not built.
        for (auto& [rb, entry] : bodies_) {
            if (!entry->body) CreateBody(*entry);
        }
        for (auto& [collider, entry] : colliders_) {
            if (!entry->resolved) Place(*entry);
        }
        for (auto& [joint, entry] : joints_) {
            if (entry->dirty) BuildJoint(*entry);
        }
    }

    void CreateBody(BodyEntry& entry) {
        Rigidbody2D& rb = *entry.rb;
        const Transform& t = rb.transform();
        const auto& state = rb.state();
        b2BodyDef def;
        def.type = ToB2(state.bodyType);
        def.position = PlanePosition(t);
        def.angle = PlaneAngleOf(t);
        // A static body does not move, so its stored velocity is not handed over.
        if (state.bodyType != RigidbodyType2D::Static) {
            def.linearVelocity = ToB2(state.velocity);
            def.angularVelocity = glm::radians(state.angularVelocity);
        }
        entry.body = world_.CreateBody(&def);
        // Records the pose the body was created with, so SyncBody does not take it for a teleport.
        entry.synced = t.localToWorldMatrix();
        entry.syncedVersion = t.worldVersion();
        ApplyBodySettings(entry);
    }

    void ApplyBodySettings(BodyEntry& entry) {
        const auto& state = entry.rb->state();
        b2Body& body = *entry.body;
        if (body.GetType() != ToB2(state.bodyType)) body.SetType(ToB2(state.bodyType));
        body.SetGravityScale(state.gravityScale);
        // Negative damping would speed the body up, so it counts as none.
        body.SetLinearDamping(std::max(state.drag, 0.0f));
        body.SetAngularDamping(std::max(state.angularDrag, 0.0f));
        body.SetFixedRotation(state.freezeRotation);
        entry.massDirty = true;
        // After the type and rotation lock, because Box2D recomputes the mass from the shapes when
        // either of them changes.
        ApplyMass(entry);
        body.SetAwake(true);
    }

    // Box2D derives mass from density; the body's mass is a setting, so the derived values are
    // scaled to it (the centre of mass and the spread of inertia stay those of the shapes).
    void ApplyMass(BodyEntry& entry) {
        entry.massDirty = false;
        b2Body& body = *entry.body;
        // Static and kinematic bodies have no mass in Box2D. Turning dynamic later comes through
        // ApplyBodySettings, which calls this again.
        if (body.GetType() != b2_dynamicBody) return;
        // Starts from the values the shapes give, not from those scaled by an earlier call.
        body.ResetMassData();
        b2MassData data;
        body.GetMassData(&data);
        const float mass = std::max(entry.rb->state().mass, 1e-4f);
        bool solid = false;
        // Sensors have density 0, so a body with nothing but triggers is not solid.
        for (b2Fixture* f = body.GetFixtureList(); f && !solid; f = f->GetNext()) solid = f->GetDensity() > 0.0f;
        if (solid && data.mass > 0.0f) {
            // Inertia grows in step with mass: shapes of mass 4 and inertia 2 on a body set to
            // mass 10 give 2 * 10 / 4 = 5.
            data.I *= mass / data.mass;
        } else {
            // Nothing solid: the inertia of a unit disc, so torque still turns the body.
            data.center = b2Vec2(0, 0);
            // Half the mass times the squared radius of 0.5: a mass of 2 gives an inertia of 0.25.
            data.I = 0.5f * mass * 0.25f;
        }
        data.mass = mass;
        body.SetMassData(&data);
    }

    void Unlink(ColliderEntry& entry) {
        if (!entry.body) return;
        auto& list = entry.body->colliders;
        list.erase(std::remove(list.begin(), list.end(), &entry), list.end());
        // The body may have lost shapes that counted toward its centre and inertia.
        entry.body->massDirty = true;
        entry.body = nullptr;
    }

    void DestroyFixtures(ColliderEntry& entry) {
        // The fixtures belong to whichever b2Body carries the entry now, so this has to run before
        // the carrier is changed.
        b2Body* carrier = entry.body ? entry.body->body : entry.standalone;
        if (carrier) {
            for (b2Fixture* fixture : entry.fixtures) carrier->DestroyFixture(fixture);
        }
        entry.fixtures.clear();
        entry.shapeBuilt = false;
        if (entry.body) entry.body->massDirty = true;
    }

    // Moves a collider to the body that should carry it, or onto a static body of its own. Called
    // for entries whose `resolved` was cleared.
    void Place(ColliderEntry& entry) {
        entry.resolved = true;
        entry.owner = FindBody(*entry.collider);
        BodyEntry* target = entry.owner ? BodyOf(entry.owner) : nullptr;
        // A body without a b2Body cannot carry fixtures, so the collider stands alone for now.
        if (target && !target->body) target = nullptr;
        // Same carrier and fixtures already made: a structural change elsewhere costs this
        // collider no rebuild.
        if (entry.body == target && (target || entry.standalone) && entry.shapeBuilt) return;
        DestroyFixtures(entry);
        Unlink(entry);
        if (target) {
            // The fixtures are gone by now, so the static body is empty and no longer needed.
            if (entry.standalone) {
                world_.DestroyBody(entry.standalone);
                entry.standalone = nullptr;
            }
            entry.body = target;
            target->colliders.push_back(&entry);
        } else {
            const Transform& t = *entry.transform;
            if (!entry.standalone) {
                b2BodyDef def;
                def.type = b2_staticBody;
                def.position = PlanePosition(t);
                def.angle = PlaneAngleOf(t);
                entry.standalone = world_.CreateBody(&def);
            } else {
                entry.standalone->SetTransform(PlanePosition(t), PlaneAngleOf(t));
            }
        }
        BuildFixtures(entry);
    }

    // The collider's outline in the carrier body's frame: transformed point by point, so nested
    // rotations, scales and offsets all land where the transforms put them.
    void BuildFixtures(ColliderEntry& entry) {
        DestroyFixtures(entry);
        Collider2D& collider = *entry.collider;
        const Transform& t = *entry.transform;
        const Collider2DShape s = collider.shape();
        // Recorded before the outline is checked, so a refused one is not tried again at each
        // step, only after its shape, trigger flag, scale or carrier changes.
        entry.built = s;
        entry.builtScale = t.lossyScale();
        entry.builtTrigger = collider.isTrigger;
        entry.shapeBuilt = true;
        entry.synced = entry.body ? RelativeTo(entry.body->rb->transform(), t) : t.localToWorldMatrix();
        entry.syncedVersion = t.worldVersion();
        b2Body* carrier = entry.body ? entry.body->body : entry.standalone;
        if (!carrier) return;
        const b2Transform frame = FrameOf(entry.body ? entry.body->rb->transform() : t);
        // From the collider's space to the world and back into the carrier's frame. With an
        // unturned body at (10, 0) and an unscaled child at (12, 0), the child's point (1, 0) is
        // (13, 0) in the world and (3, 0) on the body.
        auto local = [&](const glm::vec2& p) {
            const glm::vec3 world = t.TransformPoint(glm::vec3(p + s.offset, 0.0f));
            return b2MulT(frame, b2Vec2(world.x, world.y));
        };

        b2FixtureDef def;
        def.isSensor = collider.isTrigger;
        // Triggers add no mass, so they do not shift a body's centre.
        def.density = collider.isTrigger ? 0.0f : 1.0f;
        def.friction = 0.4f;
        def.restitution = 0.0f;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&entry);

        if (s.kind == Collider2DShape::Kind::Circle) {
            b2CircleShape circle;
            circle.m_p = local(glm::vec2(0.0f));
            // A circle cannot become an ellipse, so the larger of the two scales counts: a radius
            // of 0.5 under scale (2, -3) becomes 1.5.
            const glm::vec3 scale = glm::abs(entry.builtScale);
            circle.m_radius = std::max(std::abs(s.radius) * std::max(scale.x, scale.y), kSmallestExtent);
            def.shape = &circle;
            entry.fixtures.push_back(carrier->CreateFixture(&def));
        } else {
            std::vector<b2Vec2> outline;
            if (s.kind == Collider2DShape::Kind::Box) {
                const glm::vec2 half = glm::max(glm::abs(s.size) * 0.5f, glm::vec2(kSmallestExtent));
                // Counter-clockwise as listed; a mirroring scale turns the order round, which is
                // undone below.
                for (glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
                    outline.push_back(local(corner * half));
                }
            } else {
                for (const glm::vec2& p : s.points) {
                    // One point that is not finite discards the whole outline, which then ends in
                    // the warning below.
                    if (!Finite(p)) {
                        outline.clear();
                        break;
                    }
                    outline.push_back(local(p));
                }
            }
            outline = Cleaned(std::move(outline));
            // Clipping, joining and Usable all expect counter-clockwise points. Clockwise input
            // and mirrored scales arrive the other way round.
            if (SignedArea(outline) < 0.0f) std::reverse(outline.begin(), outline.end());
            std::vector<std::vector<b2Vec2>> pieces;
            // The crossing test compares each edge with the others, so it comes after the cheaper
            // checks.
            if (outline.size() >= 3 && std::abs(SignedArea(outline)) > kSmallestArea && !SelfCrossing(outline)) {
                pieces = ConvexPieces(outline);
            }
            for (const auto& piece : pieces) {
                // Drops one bad piece and keeps the rest; the warning appears when no piece is
                // left.
                if (!Usable(piece)) continue;
                b2PolygonShape polygon;
                polygon.Set(piece.data(), static_cast<int32>(piece.size()));
                def.shape = &polygon;
                entry.fixtures.push_back(carrier->CreateFixture(&def));
            }
            if (entry.fixtures.empty() && !entry.warned) {
                Log::Warning(collider.typeName() + " on " + collider.name() +
                             ": the outline needs three or more distinct points that do not cross; the collider has no shape");
                entry.warned = true;
            }
        }
        if (entry.body) entry.body->massDirty = true;
    }

    void DetachJointsOf(const b2Body* body) {
        for (auto& [joint, j] : joints_) {
            if (j->built && (j->built->GetBodyA() == body || j->built->GetBodyB() == body)) {
                world_.DestroyJoint(j->built);
                j->built = nullptr;
                // Marked for rebuilding, so the joint returns once both its bodies are in the
                // world again.
                j->dirty = true;
            }
        }
    }

    b2Body* Ground() {
        if (!ground_) {
            // The default definition is a static body at the origin without rotation, so a point
            // in its frame is the same point in the world.
            b2BodyDef def;
            ground_ = world_.CreateBody(&def);
        }
        return ground_;
    }

    void BuildJoint(JointEntry& entry) {
        // Cleared even when the build is put off below; MarkStructureChanged sets it again when a
        // body is added or removed.
        entry.dirty = false;
        if (entry.built) {
            world_.DestroyJoint(entry.built);
            entry.built = nullptr;
        }
        if (entry.broken) return;
        Joint2D& joint = *entry.joint;
        auto refuse = [&](const std::string& why) {
            if (!entry.warned) {
                Log::Warning(joint.typeName() + " on " + joint.name() + why);
                entry.warned = true;
            }
        };
        Rigidbody2D* own = joint.GetComponent<Rigidbody2D>();
        if (!own) return refuse(" needs a Rigidbody2D on its object; the joint does nothing");
        Rigidbody2D* other = joint.connectedBody();
        if (other == own) return refuse(" is connected to its own body; the joint does nothing");
        BodyEntry* a = BodyOf(own);
        if (!a || !a->body) return;  // built once the body is in the world
        BodyEntry* b = other ? BodyOf(other) : nullptr;
        if (other && (!b || !b->body)) return;

        const glm::vec3 anchor3 = own->transform().TransformPoint(glm::vec3(joint.anchor, 0.0f));
        const b2Vec2 anchorWorld(anchor3.x, anchor3.y);
        // Written back into the component, so the anchors coincide in the present pose. Without a
        // connected body the anchor is a point of the world.
        if (joint.autoConfigureConnectedAnchor) {
            joint.connectedAnchor = other ? glm::vec2(other->transform().InverseTransformPoint(anchor3)) : FromB2(anchorWorld);
        }
        b2Vec2 connectedWorld = ToB2(joint.connectedAnchor);
        if (other) {
            const glm::vec3 c = other->transform().TransformPoint(glm::vec3(joint.connectedAnchor, 0.0f));
            connectedWorld = b2Vec2(c.x, c.y);
        }
        b2Body* connected = b ? b->body : Ground();
        b2Body* self = a->body;
        const b2Transform selfFrame = FrameOf(own->transform());
        b2Transform connectedFrame;
        // Stands for the ground body, whose frame is the world's.
        connectedFrame.SetIdentity();
        if (other) connectedFrame = FrameOf(other->transform());

        if (auto* distance = dynamic_cast<DistanceJoint2D*>(&joint)) {
            b2DistanceJointDef def;
            def.bodyA = connected;
            def.bodyB = self;
            def.localAnchorA = b2MulT(connectedFrame, connectedWorld);
            def.localAnchorB = b2MulT(selfFrame, anchorWorld);
            // Measured between the anchors and stored in the component: anchors at (0, 0) and (3,
            // 4) give 5.
            if (distance->autoConfigureDistance) distance->distance = (anchorWorld - connectedWorld).Length();
            // A length that is not finite counts as 0, and a very short one is raised to Box2D's
            // slop.
            const float length = std::max(std::isfinite(distance->distance) ? distance->distance : 0.0f, b2_linearSlop);
            def.length = length;
            def.maxLength = length;
            // With a minimum of 0 the joint acts like a rope, slack up to its length; otherwise
            // both limits are equal and it acts like a rod.
            def.minLength = distance->maxDistanceOnly ? 0.0f : length;
            def.collideConnected = joint.enableCollision;
            entry.built = world_.CreateJoint(&def);
        } else if (auto* hinge = dynamic_cast<HingeJoint2D*>(&joint)) {
            b2RevoluteJointDef def;
            def.bodyA = connected;
            def.bodyB = self;
            def.localAnchorA = b2MulT(connectedFrame, connectedWorld);
            def.localAnchorB = b2MulT(selfFrame, anchorWorld);
            // Makes the pose at build time angle zero, so the limits count from there. A body at
            // 30 degrees hinged to one at 10 gets a reference of 20.
            def.referenceAngle = selfFrame.q.GetAngle() - connectedFrame.q.GetAngle();
            def.enableLimit = hinge->useLimits;
            // Box2D aborts on limits out of order (or not numbers).
            auto angle = [](float degrees) { return std::isfinite(degrees) ? glm::radians(degrees) : 0.0f; };
            const float lower = angle(hinge->lowerAngle), upper = angle(hinge->upperAngle);
            def.lowerAngle = std::min(lower, upper);
            def.upperAngle = std::max(lower, upper);
            def.collideConnected = joint.enableCollision;
            entry.built = world_.CreateJoint(&def);
        } else {
            return refuse(" is not a kind of joint the 2D world builds");
        }
        // Sleeping bodies would ignore the new joint until something else woke them.
        self->SetAwake(true);
        connected->SetAwake(true);
    }

    // ---- per step ----------------------------------------------------------------------------

    // Poses are compared only for transforms whose version moved; settings only at steps.
    void SyncCollider(ColliderEntry& entry, bool checkSettings) {
        Collider2D& collider = *entry.collider;
        if (!entry.resolved) return;
        const Transform& t = *entry.transform;
        const std::uint64_t version = t.worldVersion();
        // Calling shape() and comparing it for each collider is work that queries skip, so a
        // changed size shows after the next step.
        const bool settingsChanged =
            checkSettings && (entry.builtTrigger != collider.isTrigger || !(entry.built == collider.shape()));
        if (version == entry.syncedVersion && !settingsChanged) return;
        entry.syncedVersion = version;
        // Rebuilding also records the new pose relative to the carrier, so the checks below are
        // not needed.
        if (settingsChanged) return BuildFixtures(entry);
        if (entry.body) {
            // A body child: its fixtures change only with a pose of its own relative to the body
            // (on the body's own object, only with its scale).
            const Transform& bodyTransform = entry.body->rb->transform();
            // Compared with a tolerance because the relative matrix comes from two world matrices
            // and picks up rounding as the body moves; an exact test could rebuild fixtures for
            // nothing.
            const bool shifted = &t == &bodyTransform ? t.lossyScale() != entry.builtScale
                                                      : !NearlyEqual(RelativeTo(bodyTransform, t), entry.synced);
            if (shifted) BuildFixtures(entry);
            return;
        }
        if (!entry.standalone) return;
        const glm::mat4 m = t.localToWorldMatrix();
        // The version can move without the matrix changing, for instance when a position is set to
        // its old value.
        if (m == entry.synced) return;
        // A new scale changes the points themselves, so moving the static body is not enough.
        if (t.lossyScale() != entry.builtScale) {
            entry.standalone->SetTransform(PlanePosition(t), PlaneAngleOf(t));
            return BuildFixtures(entry);
        }
        entry.synced = m;
        entry.standalone->SetTransform(PlanePosition(t), PlaneAngleOf(t));
    }

    void SyncBody(BodyEntry& entry) {
        if (!entry.body) return;
        const Transform& t = entry.rb->transform();
        const std::uint64_t version = t.worldVersion();
        if (version == entry.syncedVersion) return;
        entry.syncedVersion = version;
        const glm::mat4 m = t.localToWorldMatrix();
        if (m == entry.synced) return;
        entry.synced = m;
        // Moved by code: a teleport.
        entry.body->SetTransform(PlanePosition(t), PlaneAngleOf(t));
        // A sleeping body moved off its support would otherwise stay in the air.
        entry.body->SetAwake(true);
    }

    void ApplyMoves(float dt) {
        for (auto& [rb, entry] : bodies_) {
            // Clears what the previous step left, also for bodies without a new request.
            entry->moved = false;
            entry->restoreVelocity = false;
            auto& state = entry->rb->state();
            if (!state.movePosition && !state.moveRotation) continue;
            b2Body* body = entry->body;
            // The request stays stored when the body is not built, and is used once it is.
            if (!body) continue;
            // The half that was not asked for keeps the body's present value.
            const b2Vec2 target = state.movePosition ? ToB2(*state.movePosition) : body->GetPosition();
            const float angle = state.moveRotation ? glm::radians(*state.moveRotation) : body->GetAngle();
            // Used up here, so one call moves the body in one step.
            state.movePosition.reset();
            state.moveRotation.reset();
            entry->moved = true;
            if (body->GetType() == b2_kinematicBody) {
                // Travels there during the step, so it pushes and touches what lies on the way.
                entry->restoreVelocity = true;
                entry->savedLinear = body->GetLinearVelocity();
                entry->savedAngular = body->GetAngularVelocity();
                entry->movedTo = target;
                entry->movedAngle = angle;
                // The speed that covers the way in exactly one step: 0.1 units at a dt of 0.02 is
                // 5 units per second.
                body->SetLinearVelocity((1.0f / dt) * (target - body->GetPosition()));
                body->SetAngularVelocity((angle - body->GetAngle()) / dt);
            } else {
                // A dynamic or static body is set down at the target without touching what lies
                // between.
                body->SetTransform(target, angle);
            }
            body->SetAwake(true);
        }
    }

    void EndMoves() {
        for (auto& [rb, entry] : bodies_) {
            if (!entry->restoreVelocity || !entry->body) continue;
            // Lands exactly on the target, whatever rounding or Box2D's limit on movement per step
            // left over. The borrowed velocity is then handed back, so the body does not drift on
            // in the next step.
            entry->body->SetTransform(entry->movedTo, entry->movedAngle);
            entry->body->SetLinearVelocity(entry->savedLinear);
            entry->body->SetAngularVelocity(entry->savedAngular);
        }
    }

    // Our own writes move the body's colliders along without changing them: colliders that were
    // in step before the write are in step after it, so the next sync skips them.
    void WriteBack() {
        bool stale = false;
        std::vector<ColliderEntry*> current;
        for (auto& [rb, entry] : bodies_) {
            b2Body* body = entry->body;
            if (!body) continue;
            const bool moving = body->GetType() != b2_staticBody && body->IsAwake();
            // A sleeping body has not moved, so its transform is left alone. A requested move is
            // written in any case, even for a static body.
            if (!moving && !entry->moved) continue;
            Transform& t = entry->rb->transform();
            // Collected before the transform is written, since the write changes the versions of
            // the children too.
            current.clear();
            for (ColliderEntry* child : entry->colliders) {
                if (child->syncedVersion == child->transform->worldVersion()) current.push_back(child);
                else stale = true;
            }
            const b2Vec2 p = body->GetPosition();
            const glm::vec3 old = t.position();
            // Keeps the depth, and leaves the transform untouched when nothing changed.
            if (old.x != p.x || old.y != p.y) t.setPosition({p.x, p.y, old.z});
            const float turn = body->GetAngle() - PlaneAngleOf(t);
            // Adds just the difference about z, so a tilt out of the plane survives. Differences
            // below the threshold are rounding.
            if (std::abs(turn) > 1e-6f) t.setRotation(glm::angleAxis(turn, glm::vec3(0, 0, 1)) * t.rotation());
            entry->synced = t.localToWorldMatrix();
            entry->syncedVersion = t.worldVersion();
            for (ColliderEntry* child : current) child->syncedVersion = child->transform->worldVersion();
        }
        // With a collider that was already out of step, the old epoch stays, so the next sync does
        // run and picks it up.
        if (!stale) syncedEpoch_ = Transform::poseEpoch();
    }

    void DropPairsOf(const Collider2D* collider) {
        for (auto it = contacts_.begin(); it != contacts_.end();) {
            if (it->first.a == collider || it->first.b == collider) it = contacts_.erase(it);
            else ++it;
        }
    }

    static bool HasListener(const SceneObject& object) {
        for (auto& component : object.components()) {
            if (dynamic_cast<const CollisionListener2D*>(component.get())) return true;
        }
        return false;
    }
    // Pairs nobody listens to are not tracked: the contact pass stays cheap for plain scenery.
    static bool Listens(ColliderEntry& entry) {
        const SceneObject& own = entry.collider->gameObject();
        const SceneObject* body = entry.owner ? &entry.owner->gameObject() : nullptr;
        const std::size_t key = own.components().size() * 1000003u + (body ? body->components().size() + 1 : 0);
        // Looking through the components is repeated when their number on either object changes,
        // not at each contact.
        if (key != entry.listenerKey) {
            entry.listenerKey = key;
            entry.listens = HasListener(own) || (body && body != &own && HasListener(*body));
        }
        return entry.listens;
    }

    static glm::vec2 VelocityOf(const ColliderEntry& entry) {
        // A collider without a body stands still.
        return entry.body ? entry.body->stepVelocity : glm::vec2(0.0f);
    }

    // The pair's entry in `current`, made on first sight; nullptr when nobody listens to it.
    static PairInfo* Touching(PairMap& current, ColliderEntry* e0, ColliderEntry* e1, bool trigger, bool& swapped) {
        if (!e0 || !e1 || e0 == e1 || (!Listens(*e0) && !Listens(*e1))) return nullptr;
        // Ordered by address, so the pair finds the same key whichever fixture Box2D lists first.
        // `swapped` tells the caller that side a is e1, which decides the sign of the normal.
        swapped = e1->collider < e0->collider;
        ColliderEntry* a = swapped ? e1 : e0;
        ColliderEntry* b = swapped ? e0 : e1;
        auto [it, added] = current.try_emplace(PairKey{a->collider, b->collider});
        PairInfo& info = it->second;
        // Filled on first sight; further fixtures of the same two colliders reuse the record and
        // can add contact points.
        if (added) {
            info.a = a->collider;
            info.b = b->collider;
            info.bodyA = a->owner;
            info.bodyB = b->owner;
            info.velocityA = VelocityOf(*a);
            info.velocityB = VelocityOf(*b);
            info.trigger = trigger;
        }
        return &info;
    }

    // Box2D only makes contacts with a dynamic body on one side. A kinematic body still reports
    // the triggers it overlaps (static or kinematic ones, or its own trigger over static and
    // kinematic colliders), as it does in the 3D world; those pairs are found here.
    void AddKinematicTriggers(PairMap& current) {
        struct Candidates : b2QueryCallback {
            const b2Body* self;
            std::vector<b2Fixture*> found;
            bool ReportFixture(b2Fixture* fixture) override {
                // Dynamic bodies are left out because Box2D's own contact list covers them.
                if (fixture->GetBody() != self && fixture->GetBody()->GetType() != b2_dynamicBody) found.push_back(fixture);
                return true;
            }
        } candidates;
        for (auto& [rb, entry] : bodies_) {
            b2Body* body = entry->body;
            if (!body || body->GetType() != b2_kinematicBody) continue;
            candidates.self = body;
            for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
                candidates.found.clear();
                // Circles and polygons have a single child, index 0. The box has a margin, so the
                // exact overlap test follows.
                world_.QueryAABB(&candidates, fixture->GetAABB(0));
                for (b2Fixture* other : candidates.found) {
                    if (!fixture->IsSensor() && !other->IsSensor()) continue;
                    // Two kinematic bodies meet twice in this loop; the pair map keeps one.
                    if (!b2TestOverlap(fixture->GetShape(), 0, other->GetShape(), 0, body->GetTransform(),
                                       other->GetBody()->GetTransform())) {
                        continue;
                    }
                    bool swapped = false;
                    Touching(current, EntryOf(fixture), EntryOf(other), true, swapped);
                }
            }
        }
    }

    void RaiseContacts() {
        PairMap current;
        current.reserve(contacts_.size() + 16);
        for (b2Contact* contact = world_.GetContactList(); contact; contact = contact->GetNext()) {
            // The list also holds pairs whose boxes overlap while the shapes do not touch.
            if (!contact->IsTouching()) continue;
            bool swapped = false;
            const bool trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
            PairInfo* found = Touching(current, EntryOf(contact->GetFixtureA()), EntryOf(contact->GetFixtureB()), trigger, swapped);
            // Trigger pairs carry no contact points, so being in the map is enough.
            if (!found || found->trigger) continue;
            PairInfo& info = *found;
            b2WorldManifold manifold;
            contact->GetWorldManifold(&manifold);
            const int points = contact->GetManifold()->pointCount;
            // The manifold's normal points from fixture A toward fixture B.
            const b2Vec2 towardA = swapped ? manifold.normal : -manifold.normal;
            // At most 16 points per pair, counted over all fixtures the two colliders touch with.
            for (int p = 0; p < points && info.onA.size() < 16; ++p) {
                info.onA.push_back({FromB2(manifold.points[p]), FromB2(towardA), manifold.separations[p]});
            }
        }
        AddKinematicTriggers(current);

        enum class Phase { Enter, Stay, Exit };
        struct Message {
            Phase phase;
            bool trigger;
            Ref<Collider2D> self, other;
            Ref<Rigidbody2D> selfBody;
            Collision2D collision;
        };
        // All messages are put together before the first listener runs, since a listener may add
        // or remove colliders and so change the maps read here.
        std::vector<Message> messages;
        messages.reserve(2 * (current.size() + contacts_.size()));
        auto queue = [&](Phase phase, const PairInfo& info) {
            if (!info.a || !info.b) return;
            Message toA{phase, info.trigger, info.a, info.b, info.bodyA, {}};
            Message toB{phase, info.trigger, info.b, info.a, info.bodyB, {}};
            if (!info.trigger) {
                // Own velocity minus the other's: when a falls at (0, -5) onto a resting b, a's
                // listeners see (0, -5) and b's see (0, 5).
                toA.collision = {info.b, info.a, info.bodyB, info.bodyA, info.velocityA - info.velocityB, {}};
                toB.collision = {info.a, info.b, info.bodyA, info.bodyB, info.velocityB - info.velocityA, {}};
                // A pair that has parted has no contact points, so Exit leaves the list empty.
                if (phase != Phase::Exit) {
                    toA.collision.contacts = info.onA;
                    toB.collision.contacts.reserve(info.onA.size());
                    for (auto contact : info.onA) {
                        // The points are stored with normals toward a; b's side needs them
                        // reversed.
                        contact.normal = -contact.normal;
                        toB.collision.contacts.push_back(contact);
                    }
                }
            }
            messages.push_back(std::move(toA));
            messages.push_back(std::move(toB));
        };
        // A pair known from the step before is Stay, a new one Enter; those left over in the old
        // map become Exit below.
        for (auto& [key, info] : current) queue(contacts_.count(key) ? Phase::Stay : Phase::Enter, info);
        for (auto& [key, info] : contacts_) {
            if (current.count(key)) continue;
            // Ended: the speeds are those the bodies had going into this step.
            if (ColliderEntry* a = EntryOf(key.a)) info.velocityA = VelocityOf(*a);
            if (ColliderEntry* b = EntryOf(key.b)) info.velocityB = VelocityOf(*b);
            queue(Phase::Exit, info);
        }
        // Replaced before delivery, so a collider removed by a listener is dropped from the new
        // map and not from one about to be thrown away.
        contacts_ = std::move(current);

        for (auto& message : messages) {
            Collider2D* self = message.self.get();
            Collider2D* other = message.other.get();
            // An earlier message in this loop may have led to the destruction of either side.
            if (!self || !other) continue;
            const Collision2D& collision = message.collision;
            Deliver(*self, message.selfBody.get(), [&](CollisionListener2D& listener) {
                switch (message.phase) {
                    case Phase::Enter:
                        if (message.trigger) listener.OnTriggerEnter2D(*other);
                        else listener.OnCollisionEnter2D(collision);
                        break;
                    case Phase::Stay:
                        if (message.trigger) listener.OnTriggerStay2D(*other);
                        else listener.OnCollisionStay2D(collision);
                        break;
                    case Phase::Exit:
                        if (message.trigger) listener.OnTriggerExit2D(*other);
                        else listener.OnCollisionExit2D(collision);
                        break;
                }
            });
        }
    }

    // To the collider's object, then to its body's object when that is another one.
    template <typename Call>
    static void Deliver(Collider2D& self, Rigidbody2D* owner, Call&& call) {
        // Held as Refs because a listener on the first object may destroy the second.
        std::array<Ref<SceneObject>, 2> targets{Ref<SceneObject>(&self.gameObject()), Ref<SceneObject>()};
        if (owner && &owner->gameObject() != &self.gameObject()) {
            targets[1] = &owner->gameObject();
        }
        for (auto& target : targets) DeliverTo(target, call);
    }

    template <typename Call>
    static void DeliverTo(const Ref<SceneObject>& target, Call&& call) {
        DeliverToListeners<CollisionListener2D>(target.get(), "Physics2D message", call);
    }

    void BreakJoints(float invDt) {
        std::vector<Ref<Joint2D>> broken;
        for (auto& [joint, entry] : joints_) {
            b2Joint* built = entry->built;
            if (!built) continue;
            const Joint2D& j = *entry->joint;
            // With neither limit finite there is nothing to compare, so the reaction is not worked
            // out.
            if (!std::isfinite(j.breakForce) && !std::isfinite(j.breakTorque)) continue;
            // Box2D keeps the impulse of the step; times 1 / dt it is a force. An impulse of 2 at
            // a dt of 0.02 is a force of 100.
            const float force = built->GetReactionForce(invDt).Length();
            const float torque = std::abs(built->GetReactionTorque(invDt));
            if (force <= j.breakForce && torque <= j.breakTorque) continue;
            world_.DestroyJoint(built);
            entry->built = nullptr;
            entry->broken = true;
            // Messages wait until the loop is over, because a listener that adds or removes a
            // joint would change the map being walked.
            broken.push_back(entry->joint);
        }
        for (const Ref<Joint2D>& item : broken) {
            Joint2D* joint = item.get();
            if (!joint) continue;
            DeliverTo(Ref<SceneObject>(&joint->gameObject()), [joint](CollisionListener2D& l) { l.OnJointBreak2D(*joint); });
            // Asked again, since the listener may have destroyed the joint itself.
            if (item) vanta::Destroy(joint);
        }
    }

    Engine* engine_;
    Engine::HookId stepHook_ = 0;
    // Owns all bodies, fixtures and joints; the entries below hold plain pointers into it and free
    // nothing themselves.
    b2World world_;
    b2Body* ground_ = nullptr;
    std::unordered_map<const Collider2D*, std::unique_ptr<ColliderEntry>> colliders_;
    std::unordered_map<const Rigidbody2D*, std::unique_ptr<BodyEntry>> bodies_;
    std::unordered_map<const Joint2D*, std::unique_ptr<JointEntry>> joints_;
    PairMap contacts_;
    bool structureDirty_ = false;
    // Starts at a value that makes the first Sync do its work.
    std::uint64_t syncedEpoch_ = ~0ull;
    // Raised before each use, so the first query gets 1 and differs from the 0 in new entries.
    std::uint64_t queryStamp_ = 0;
};

PerEngine<World> g_world;

// Removing, reading and querying go through here, so they create no world; the Add functions use
// Ensure.
World* Current() { return g_world.Current(); }
World* Ensure() { return g_world.Ensure(); }

}  // namespace

float PlaneAngleOf(const Transform& transform) {
    // Follows where the x axis points, so a tilt about x does not count. A quarter turn about z
    // sends it to (0, 1), which gives pi / 2. The result is in radians between -pi and pi.
    const glm::vec3 right = transform.rotation() * glm::vec3(1, 0, 0);
    return std::atan2(right.y, right.x);
}

void AddCollider(Collider2D& collider) {
    if (World* w = Ensure()) w->AddCollider(collider);
}
void RemoveCollider(Collider2D& collider) {
    if (World* w = Current()) w->RemoveCollider(collider);
}
bool ColliderContains(const Collider2D& collider, const glm::vec2& point) {
    World* w = Current();
    return w && Finite(point) && w->Contains(collider, point);
}
void AddBody(Rigidbody2D& body) {
    if (World* w = Ensure()) w->AddBody(body);
}
void RemoveBody(Rigidbody2D& body) {
    if (World* w = Current()) w->RemoveBody(body);
}
void BodySettingsChanged(Rigidbody2D& body) {
    if (World* w = Current()) w->BodySettingsChanged(body);
}
void AddJoint(Joint2D& joint) {
    if (World* w = Ensure()) w->AddJoint(joint);
}
void RemoveJoint(Joint2D& joint) {
    if (World* w = Current()) w->RemoveJoint(joint);
}
void JointChanged(Joint2D& joint) {
    if (World* w = Current()) w->JointChanged(joint);
}
// On false the outputs are left untouched.
bool JointReaction(const Joint2D& joint, glm::vec2& force, float& torque) {
    World* w = Current();
    b2Joint* built = w ? w->LiveJoint(joint) : nullptr;
    if (!built) return false;
    // At a step of 0.02 the factor is 50. With no step length it is 0, so the reaction reads as
    // zero instead of dividing by zero.
    const float invDt = Time::fixedDeltaTime() > 0.0f ? 1.0f / Time::fixedDeltaTime() : 0.0f;
    force = FromB2(built->GetReactionForce(invDt));
    torque = built->GetReactionTorque(invDt);
    return true;
}

bool GetVelocity(const Rigidbody2D& rb, glm::vec2& linear, float& angular) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    linear = FromB2(body->GetLinearVelocity());
    // Radians inside Box2D, degrees for the component.
    angular = glm::degrees(body->GetAngularVelocity());
    return true;
}

bool SetVelocity(Rigidbody2D& rb, const glm::vec2* linear, const float* angular) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    // True because the body is in the world, though a static one takes no velocity.
    if (body->GetType() == b2_staticBody) return true;
    // A null pointer leaves that half of the motion as it is, so the two can be set separately.
    if (linear) body->SetLinearVelocity(ToB2(*linear));
    if (angular) body->SetAngularVelocity(glm::radians(*angular));
    body->SetAwake(true);
    return true;
}

bool GetPose(const Rigidbody2D& rb, glm::vec2& position, float& angle) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    position = FromB2(body->GetPosition());
    angle = glm::degrees(body->GetAngle());
    return true;
}

bool SetPose(Rigidbody2D& rb, const glm::vec2& position, float angle) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    // Moves the b2Body alone; the transform is not touched here.
    body->SetTransform(ToB2(position), glm::radians(angle));
    body->SetAwake(true);
    return true;
}

bool ApplyForce(Rigidbody2D& rb, const glm::vec2& force, ForceMode2D mode) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    // Accepted and ignored: true says the body is in the world, not that the force had an effect.
    if (body->GetType() != b2_dynamicBody || !Finite(force)) return true;
    // An impulse changes the velocity at once, while a force is gathered and acts during the next
    // step. Both wake the body.
    if (mode == ForceMode2D::Impulse) body->ApplyLinearImpulseToCenter(ToB2(force), true);
    else body->ApplyForceToCenter(ToB2(force), true);
    return true;
}

bool ApplyTorque(Rigidbody2D& rb, float torque, ForceMode2D mode) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    if (!body) return false;
    if (body->GetType() != b2_dynamicBody || !std::isfinite(torque)) return true;
    if (mode == ForceMode2D::Impulse) body->ApplyAngularImpulse(torque, true);
    else body->ApplyTorque(torque, true);
    return true;
}

bool IsSleeping(const Rigidbody2D& rb) {
    World* w = Current();
    b2Body* body = w ? w->LiveBody(rb) : nullptr;
    // False as well for a body that is not in the world.
    return body && !body->IsAwake();
}

void WakeUp(Rigidbody2D& rb) {
    World* w = Current();
    if (b2Body* body = w ? w->LiveBody(rb) : nullptr) body->SetAwake(true);
}

void SetGravity(const glm::vec2& gravity) {
    // A NaN or infinite gravity would spread into the velocities of the bodies, so the old value
    // stays.
    if (!Finite(gravity)) return;
    // Stored even without a world, for the one created later.
    g_gravity = gravity;
    if (World* w = Current()) w->SetGravity(gravity);
}

glm::vec2 Gravity() { return g_gravity; }

void Sync() {
    if (World* w = Current()) w->Sync(false);
}

std::vector<RaycastHit2D> Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                  std::int32_t mask, bool all) {
    World* w = Current();
    // Without a world there are no colliders, so there is nothing to hit.
    return w ? w->Raycast(origin, direction, distance, mask, all) : std::vector<RaycastHit2D>{};
}

std::vector<Collider2D*> Overlap(Probe probe, const glm::vec2& center, const glm::vec2& size, float angle,
                                 std::int32_t mask, bool all) {
    World* w = Current();
    return w ? w->Overlap(probe, center, size, angle, mask, all) : std::vector<Collider2D*>{};
}

}  // namespace vanta::physics2d
