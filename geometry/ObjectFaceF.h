#pragma once
// The faces of one triangle list, with the merge of adjacent coplanar triangles whose union is
// again a triangle (a lossless reduction of flat regions) and the way back to a mesh.
//
// Sets come from their pool (GetInstance) and go back with Dispose, which disposes their faces.
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <vector>

#include "engine/render/Mesh.h"
#include "geometry/CollectionPool.h"
#include "geometry/FaceF.h"
#include "geometry/ObjectPool.h"

namespace Net3dBool {

class ObjectFaceF : public CommonTool::PoolMember {
public:
    static constexpr float areaEpsilon = 1e-5f;
    using FaceList = CommonTool::CollectionPool<FaceF*>::ListCell;

    // One face per full index triple, in order; a trailing incomplete triple is ignored.
    // Throws std::out_of_range for an index outside the vertices, before anything changes.
    // Re-initialising a live set disposes its old faces.
    ObjectFaceF(std::span<const glm::vec3> vertices, std::span<const int> triangles);
    ~ObjectFaceF();
    ObjectFaceF(const ObjectFaceF&) = delete;
    ObjectFaceF& operator=(const ObjectFaceF&) = delete;
    ObjectFaceF& InitMember(std::span<const glm::vec3> vertices, std::span<const int> triangles);
    // A set from the pool re-initialised with the inputs, or a new one the pool keeps.
    static ObjectFaceF* GetInstance(std::span<const glm::vec3> vertices, std::span<const int> triangles);

    // For every ordered pair of positions (a outer, b inner, a != b) that are not one triangle,
    // lie on one plane and are neighbours (FaceF::TryConfirmNeighbor gives i, j): corner i of a's
    // corners becomes corner j + 2 of b's, and b joins a's root. Merged faces keep taking part, so
    // merges chain across a flat region in one pass; the outcome depends on the face order.
    //
    // MergeNeighbors reaches exactly the links and corners of the pair loop, in the same order,
    // but visits only the pairs that can merge (through an index of the root triangles' edges);
    // MergeNeighborsByPairs is the plain loop over all n(n-1) pairs, kept as its reference.
    void MergeNeighbors();
    void MergeNeighborsByPairs();

    // A new mesh of the root faces with an area of at least areaEpsilon, in face order, each with
    // its own three vertices (one sub-mesh, bounds and normals recalculated).
    std::shared_ptr<vanta::Mesh> ToMesh() const;

    // Runs once: disposes every face, gives back the face list, returns the set to its pool.
    void Dispose();
    const FaceList& Faces() const { return *weak_faceFs_; }
    bool IsDisposed() const { return disposedValue_; }

private:
    // One step of the pair loop: merges fb into fa when the pair qualifies.
    static bool TryMerge(FaceF& fa, FaceF& fb);
    // The merge itself, for a pair that qualifies with the given common corners: fa's root takes
    // fb's far corner and fb's root joins fa's root.
    static void Absorb(FaceF& fa, FaceF& fb, int faCommon, int fbCommon);
    void DisposeFaces();

    CommonTool::CollectionPool<FaceF*>::Lease weak_faceFs_;
    bool disposedValue_ = false;
};

}  // namespace Net3dBool
