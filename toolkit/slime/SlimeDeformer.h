#pragma once
// A soft "slime" mesh: every vertex of the object's own mesh has a rest position, a displaced
// position and a velocity. Force operations add velocity around a point, a pressed segment or a
// drag; each frame a spring-damper integration pulls the vertices back to rest and writes them
// into the mesh (normals recalculated).
//
// Lifecycle. Start() takes the object's own mesh (MeshFilter::mesh()), its vertices as rest and
// displaced positions and zero velocities, binds every active SlimeAttachment below the object and
// sets `upgraded`. Until then the deformer is inert: force operations do nothing. Update() then
// integrates once per frame while `enableUpdate` is set.
//
// Forces take world-space points and directions, work in the object's local space and change
// velocities only; several per frame add up and show from the next integration on. Each runs as
// one job on a worker that the calling operation waits for at once, so main thread and job never
// touch the arrays together. Arrays that no longer match (the mesh was swapped) make a force do
// nothing. While the object's scale is near zero the integration is skipped, since dividing by it
// would turn every vertex into NaN for good.
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

// Job records: the data one force job reads and the velocities it adds to.
struct JobAddForce {
    std::span<const glm::vec3> vertics;
    std::span<glm::vec3> velocitys;
    float force = 0;
    float time = 0;
    glm::vec3 point{0.0f};
    float sign = 1;
    void Execute() const;
};

struct JobAddPressForce {
    std::span<const glm::vec3> vertics;
    std::span<glm::vec3> velocitys;
    glm::vec3 point1{0.0f};
    glm::vec3 point2{0.0f};
    glm::vec3 normal{0.0f};
    float force = 0;
    float radius = 0;
    float uniformScale = 1;
    float time = 0;
    void Execute() const;
};

struct JobAddForceDrag {
    std::span<const glm::vec3> vertexs;
    std::span<glm::vec3> outVelocities;
    float force = 0;
    float uniformScale = 1;
    float radius = 0;  // holds the square of the drag radius once filled
    float time = 0;
    glm::vec3 point{0.0f};
    glm::vec3 dir{0.0f};
    void Execute() const;
};

// Distance from a point to the segment a-b (a zero-length segment: to the point a).
float DistanceToLine(const glm::vec3& pos, const glm::vec3& linePos1, const glm::vec3& linePos2);

class SlimeDeformer : public vanta::Behaviour {
public:
    // --- Settings ----------------------------------------------------------------------------------
    float pressRadius = 10;   // for callers; the deformer does not read it
    float pressForce = 500;   // AddForce uses a fifth of it; AddPressForce all of it
    float dragRadius = 25;    // for callers
    float dragForce = 100;    // for callers
    float dragThreshold = 0.001f;  // for callers
    float forceDerection = 1;  // 1 pushes away from AddForce's point, -1 pulls towards it
    float springForce = 20;
    float damping = 5;
    bool upgraded = false;
    bool enableUpdate = true;

    // --- State -------------------------------------------------------------------------------------
    std::shared_ptr<vanta::Mesh> deformingMesh;
    std::vector<glm::vec3> originalVertices;
    std::vector<glm::vec3> displacedVertices;
    std::vector<glm::vec3> vertexVelocities;
    float uniformScale = 1;

    void AddForce(const glm::vec3& point);
    // The push's magnitude is `pressForce`; the `force` argument is kept for the callers' sake.
    void AddPressForce(const glm::vec3& point1, const glm::vec3& point2, const glm::vec3& normal, float radius,
                       float force);
    void AddDragForce(const glm::vec3& point, float radius, const glm::vec3& dir, float force, bool useOriginVertex);
    // Part of the surface content calls; it has no effect.
    void AddDragForceNoRaycast(const glm::vec3& point, float radius, const glm::vec3& dir, float force);

    // One integration step of `dt` seconds and the mesh upload (what Update does each frame).
    void Integrate(float dt);

protected:
    void Start() override;
    void Update() override;

private:
    bool Ready() const;
};
