/*
 * Forces and integration meet only in vertexVelocities: AddForce, AddPressForce and AddDragForce
 * fill a job record with spans over the member arrays, and the job adds to the velocities.
 * Integrate then turns velocities into displaced positions and uploads them. Start must have sized
 * the arrays first, which Ready checks before either side touches them. Velocities are kept at the
 * object's scale, positions in local units, so uniformScale converts between them.
 */
#include "toolkit/slime/SlimeDeformer.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/jobs/Jobs.h"
#include "engine/math/VectorMath.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "toolkit/slime/SlimeAttachment.h"

namespace {

// A scale this close to zero cannot be divided by.
constexpr float kMinScale = 1e-5f;

// Zero counts as positive, so a point level with a segment end is still treated as beside the
// segment.
float SignOf(float value) { return value >= 0 ? 1.0f : -1.0f; }

// A quarter cosine: 1 at the centre, about 0.71 at ratio 0.5, 0 from ratio 1 on. A NaN ratio (0 /
// 0 with a zero radius) fails the comparison and also gives 0.
float Falloff(float ratio) { return ratio < 1 ? std::cos(ratio * 0.5f * glm::pi<float>()) : 0.0f; }

// Runs the record's Execute on a worker and waits for it.
template <typename Job>
void RunAndWait(const Job& job) {
    // The lambda refers to the caller's job record, which is sound only because Wait blocks until
    // the job is finished.
    auto handle = vanta::Jobs::Run([&job] { job.Execute(); });
    if (!handle.Wait()) vanta::Log::Error("SlimeDeformer: a force job failed: " + handle.Error());
}

}  // namespace

float DistanceToLine(const glm::vec3& pos, const glm::vec3& linePos1, const glm::vec3& linePos2) {
    const glm::vec3 a = linePos1, b = linePos2;
    const float s1 = SignOf(glm::dot(pos - a, b - a));
    const float s2 = SignOf(glm::dot(pos - b, a - b));
    // Opposite signs mean the point lies beyond an end, so the nearer end decides. For a =
    // (0,0,0), b = (4,0,0), pos = (6,3,0) the dots are 24 and -8, giving the distance to b, about
    // 3.6.
    if (s1 * s2 < 0) return std::min(glm::length(pos - a), glm::length(pos - b));
    const glm::vec3 ab = b - a;
    const float abLength2 = glm::dot(ab, ab);
    // Beside the segment Pythagoras applies: pos = (1,3,0) with the same ends has squared length
    // 10 and projection 1, so the distance is 3.
    const glm::vec3 proj = abLength2 > 0 ? ab * (glm::dot(pos - a, ab) / abLength2) : glm::vec3(0.0f);
    // Rounding can make the difference a hair below zero for points on the segment.
    return std::sqrt(std::max(glm::dot(pos - a, pos - a) - glm::dot(proj, proj), 0.0f));
}

void JobAddForce::Execute() const {
    for (std::size_t i = 0; i < vertics.size(); ++i) {
        const glm::vec3 d = vertics[i] - point;
        // The push fades with 1 / (1 + distance squared), which stays finite at the point itself.
        // With force 100, time 0.02 and distance 3 a vertex gains 100 * 0.02 / 10 = 0.2.
        velocitys[i] += vanta::SafeNormalize(d) * (time * force / (glm::dot(d, d) + 1)) * sign;
    }
}

void JobAddPressForce::Execute() const {
    // Segment and vertices are scaled alike, so radius is compared at the object's scale, not in
    // local units.
    const glm::vec3 a = point1 * uniformScale, b = point2 * uniformScale;
    for (std::size_t i = 0; i < vertics.size(); ++i) {
        const float dist = DistanceToLine(vertics[i] * uniformScale, a, b);
        velocitys[i] += normal * (force * Falloff(dist / radius) * time);
    }
}

void JobAddForceDrag::Execute() const {
    for (std::size_t i = 0; i < vertexs.size(); ++i) {
        const glm::vec3 q = (vertexs[i] - point) * uniformScale;
        // Squared distance over squared radius avoids a root and gives a flatter centre: at half
        // the radius the ratio is 0.25 and the falloff about 0.92.
        outVelocities[i] += dir * (force * Falloff(glm::dot(q, q) / radius) * time);
    }
}

bool SlimeDeformer::Ready() const {
    // The jobs index velocities by vertex number without a check, so equal sizes here are what
    // keep them in range.
    return upgraded && displacedVertices.size() == originalVertices.size() &&
           vertexVelocities.size() == originalVertices.size();
}

void SlimeDeformer::Start() {
    auto* filter = gameObject().GetComponent<vanta::MeshFilter>();
    if (!filter) {
        vanta::Log::Error("SlimeDeformer " + gameObject().name() + ": there is no MeshFilter to deform");
        return;
    }
    deformingMesh = filter->mesh();
    deformingMesh->MarkDynamic();
    originalVertices = deformingMesh->vertices();
    displacedVertices = originalVertices;
    vertexVelocities.assign(originalVertices.size(), glm::vec3(0.0f));
    // Attachments bind while the mesh is still at rest, so the depth they remember is the
    // undeformed one.
    for (auto* attachment : gameObject().GetComponentsInChildren<SlimeAttachment>()) {
        attachment->Attache(deformingMesh);
    }
    upgraded = true;
}

void SlimeDeformer::Update() {
    if (enableUpdate) Integrate(vanta::Time::deltaTime());
}

void SlimeDeformer::Integrate(float dt) {
    if (!Ready() || !deformingMesh) return;
    // Only the x scale is read; the simulation treats the object as uniformly scaled.
    const float s = transform().localScale().x;
    // Stored for the press and drag jobs, which therefore use the scale of the latest integration.
    uniformScale = s;
    if (std::abs(s) < kMinScale) return;
    const float k = springForce, c = damping;
    const float pull = s * k * dt;
    // With damping 5, dt = 0.02 keeps 0.9 of the velocity, while dt = 0.3 gives -0.5.
    const float keep = 1 - c * dt;  // not clamped: a long frame flips the velocity, as content expects
    const float advance = dt / s;
    for (std::size_t i = 0; i < displacedVertices.size(); ++i) {
        glm::vec3 v = vertexVelocities[i];
        v -= (displacedVertices[i] - originalVertices[i]) * pull;
        v *= keep;
        vertexVelocities[i] = v;
        // The position moves by the velocity just updated, not the old one. At scale 1, stiffness
        // 20, damping 5 and dt 0.02, a vertex at rest speed displaced by 0.1 gets velocity -0.04 *
        // 0.9 = -0.036 and moves back by 0.00072.
        displacedVertices[i] += v * advance;
    }
    // A mesh whose vertex count changed gets no upload, though the arrays have already advanced.
    if (deformingMesh->vertexCount() != static_cast<int>(displacedVertices.size())) return;
    deformingMesh->SetVertices(displacedVertices);
    deformingMesh->RecalculateNormals();
}

void SlimeDeformer::AddForce(const glm::vec3& point) {
    if (!Ready()) return;
    JobAddForce job;
    job.vertics = displacedVertices;
    job.velocitys = vertexVelocities;
    job.force = pressForce * 0.2f;
    job.time = vanta::Time::deltaTime();
    job.point = transform().InverseTransformPoint(point);
    job.sign = forceDerection;
    RunAndWait(job);
}

void SlimeDeformer::AddPressForce(const glm::vec3& point1, const glm::vec3& point2, const glm::vec3& normal,
                                  float radius, float /*force*/) {
    if (!Ready()) return;
    JobAddPressForce job;
    job.vertics = displacedVertices;
    job.velocitys = vertexVelocities;
    job.point1 = transform().InverseTransformPoint(point1);
    job.point2 = transform().InverseTransformPoint(point2);
    // Only the rotation is undone, so the length of normal is kept and scales the push.
    job.normal = glm::inverse(transform().rotation()) * normal;
    job.force = pressForce;
    job.radius = radius;
    job.uniformScale = uniformScale;
    job.time = vanta::Time::deltaTime();
    RunAndWait(job);
}

void SlimeDeformer::AddDragForce(const glm::vec3& point, float radius, const glm::vec3& dir, float force,
                                 bool useOriginVertex) {
    if (!Ready()) return;
    JobAddForceDrag job;
    // Measuring on the rest shape keeps the same vertices in reach however far the surface has
    // been dragged.
    job.vertexs = useOriginVertex ? originalVertices : displacedVertices;
    job.outVelocities = vertexVelocities;
    job.force = force;
    job.uniformScale = uniformScale;
    // Squared to match the squared distance in JobAddForceDrag.
    job.radius = radius * radius;
    job.time = vanta::Time::deltaTime();
    job.point = transform().InverseTransformPoint(point);
    job.dir = glm::inverse(transform().rotation()) * dir;
    RunAndWait(job);
}

void SlimeDeformer::AddDragForceNoRaycast(const glm::vec3&, float, const glm::vec3&, float) {}
