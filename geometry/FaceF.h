#pragma once
// One triangle face of a face set (single precision). Merging links a face to the face it was
// merged into (its root); a merged face then reads and writes its root's corners.
//
// Faces come from the face pool (Create) and go back with Dispose; the pool owns them.
#include <glm/vec3.hpp>
#include <span>

#include "geometry/CollectionPool.h"
#include "geometry/ObjectPool.h"

namespace Net3dBool {

class FaceF : public CommonTool::PoolMember {
public:
    // Tolerance of every vertex, plane and collinearity comparison.
    static constexpr float TOL = 1e-5f;
    using VertexList = CommonTool::CollectionPool<glm::vec3>::ListCell;

    // A face from the face pool, re-initialised, or a new one the pool keeps.
    static FaceF* Create(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3);
    FaceF(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3) { InitMember(p1, p2, p3); }
    FaceF(const FaceF&) = delete;
    FaceF& operator=(const FaceF&) = delete;

    // New corners from a pooled list; the plane follows them. The root link is left as it is.
    // A degenerate triangle has no plane: its normal is not finite and it is on no face's plane.
    FaceF& InitMember(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3);

    FaceF& Root();
    const FaceF& Root() const;
    bool IsRoot() const { return root_ == nullptr; }
    // The face this one was linked to by a merge; nullptr for a root.
    const FaceF* Parent() const { return root_; }
    // The root's corners.
    VertexList& Vertices() { return *Root().weak_vertices_; }
    const VertexList& Vertices() const { return *Root().weak_vertices_; }
    float Area() const;
    const glm::vec3& PlaneNormal() const { return planeNormal_; }
    float DisOrigin2plane() const { return disOrigin2plane_; }
    bool IsDisposed() const { return disposedValue_; }

    // Each face's own plane (never its root's): normals and distances within TOL.
    bool SamePlane(const FaceF& another) const;
    static bool SameVector(const glm::vec3& a, const glm::vec3& b);
    // One and the same triangle: both read the same corners (one root), or their corners match
    // in order. The merge skips such pairs, so a face never merges with itself.
    bool SameFace(const FaceF& another) const;
    // Links this face's top root to parent's top root; nothing when they already share one, so
    // no root ever becomes its own ancestor.
    void SetParent(FaceF& parent);
    // Whether the faces share an edge in opposite directions and their union is one triangle:
    // the first corner pair (i, j) with A[i] = B[j], A[i-1] = B[j+1] and A[i+1], A[i], B[j+2]
    // collinear; -1, -1 and false otherwise.
    static bool TryConfirmNeighbor(const FaceF& fa, const FaceF& fb, int& faCommon, int& fbCommon);
    // The same two tests on corner triples (what the faces' roots hold).
    using Corners = std::span<const glm::vec3, 3>;
    static bool TryConfirmNeighbor(Corners a, Corners b, int& faCommon, int& fbCommon);
    static bool SameCorners(Corners a, Corners b);
    // True when the corner boxes are apart by more than epsilon on some axis (both read through
    // their roots).
    static bool FaceClearOf(const FaceF& fa, const FaceF& fb, float epsilon);

    // Runs once: gives back the corner list, clears the root link, then returns the face to the pool.
    void Dispose();

private:
    FaceF* root_ = nullptr;
    CommonTool::CollectionPool<glm::vec3>::Lease weak_vertices_;
    glm::vec3 planeNormal_{0.0f};
    float disOrigin2plane_ = 0;
    bool disposedValue_ = false;
};

}  // namespace Net3dBool
