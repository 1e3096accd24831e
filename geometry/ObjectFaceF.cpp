/*
 * Turns a triangle list into pooled faces, merges coplanar neighbours by linking one face under
 * another, and builds a mesh from the faces that are still roots. InitMember fills the face list
 * that merging, ToMesh and disposal all work on, so those calls belong between initialisation and
 * Dispose.
 */
#include "geometry/ObjectFaceF.h"

#include <memory>

#include "geometry/TriangleIndices.h"

namespace Net3dBool {

ObjectFaceF::ObjectFaceF(std::span<const glm::vec3> vertices, std::span<const int> triangles) {
    InitMember(vertices, triangles);
}

ObjectFaceF::~ObjectFaceF() {
    // At process exit the face pool may already be gone, and its faces with it.
    if (!disposedValue_ && CommonTool::ObjectPool<FaceF>::Alive()) DisposeFaces();
}

ObjectFaceF& ObjectFaceF::InitMember(std::span<const glm::vec3> vertices, std::span<const int> triangles) {
    // Runs before the old faces are disposed, so a bad index leaves a live set intact.
    CheckTriangleIndices(triangles, vertices.size());
    // A live set's old faces would otherwise stay in use for ever, out of everyone's reach.
    if (weak_faceFs_)
        for (FaceF* face : weak_faceFs_->Body()) face->Dispose();
    weak_faceFs_ = FaceList::Create(0, nullptr);
    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
        weak_faceFs_->Add(FaceF::Create(vertices[static_cast<std::size_t>(triangles[k])],
                                        vertices[static_cast<std::size_t>(triangles[k + 1])],
                                        vertices[static_cast<std::size_t>(triangles[k + 2])]));
    }
    // A set reused from the pool arrives with the flag still true; clearing it lets Dispose work
    // again.
    disposedValue_ = false;
    return *this;
}

ObjectFaceF* ObjectFaceF::GetInstance(std::span<const glm::vec3> vertices, std::span<const int> triangles) {
    // Checking first means bad input throws before an idle set is taken from the pool.
    CheckTriangleIndices(triangles, vertices.size());
    return CommonTool::ObjectPool<ObjectFaceF>::Create(
        [&](ObjectFaceF& set) { set.InitMember(vertices, triangles); },
        [&] { return std::make_unique<ObjectFaceF>(vertices, triangles); });
}

bool ObjectFaceF::TryMerge(FaceF& fa, FaceF& fb) {
    if (fa.SameFace(fb) || !fa.SamePlane(fb)) return false;
    int faCommon = -1;
    int fbCommon = -1;
    if (!FaceF::TryConfirmNeighbor(fa, fb, faCommon, fbCommon)) return false;
    Absorb(fa, fb, faCommon, fbCommon);
    return true;
}

void ObjectFaceF::Absorb(FaceF& fa, FaceF& fb, int faCommon, int fbCommon) {
    // Adding 2 modulo 3 steps back one corner with wrap-around: 0 gives 2, 1 gives 0, 2 gives 1.
    fa.Vertices()[static_cast<std::size_t>(faCommon)] = fb.Vertices()[static_cast<std::size_t>((fbCommon + 2) % 3)];
    fb.SetParent(fa);
}

void ObjectFaceF::MergeNeighborsByPairs() {
    auto& faces = weak_faceFs_->Body();
    const std::size_t n = faces.size();
    // Both orders of a pair are tried because the roles differ: a takes a corner, b is linked.
    // Three faces make six calls.
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b)
            if (a != b) TryMerge(*faces[a], *faces[b]);
}

std::shared_ptr<vanta::Mesh> ObjectFaceF::ToMesh() const {
    auto corners = CommonTool::CollectionPool<glm::vec3>::ListCell::Create(0, glm::vec3(0.0f));
    auto indices = CommonTool::CollectionPool<int>::ListCell::Create(0, 0);
    for (const FaceF* face : weak_faceFs_->Body()) {
        // A face that is no longer a root is represented by its root, so emitting it too would
        // cover the same area twice.
        if (!face->IsRoot() || face->Area() < areaEpsilon) continue;
        for (const glm::vec3& corner : face->Vertices()) {
            // Count is read before the corner is added, so it equals that corner's index: 0 1 2
            // for the first face written, 3 4 5 for the next.
            indices->Add(static_cast<int>(corners->Count()));
            corners->Add(corner);
        }
    }
    auto mesh = std::make_shared<vanta::Mesh>();
    mesh->SetVertices(corners->Body());
    mesh->setTriangles(indices->Body());
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    return mesh;
}

void ObjectFaceF::DisposeFaces() {
    for (FaceF* face : weak_faceFs_->Body()) face->Dispose();
    weak_faceFs_.Dispose();
}

void ObjectFaceF::Dispose() {
    if (disposedValue_) return;
    DisposeFaces();
    // Set before Recycle, because afterwards another thread may already own the set and have
    // reinitialised it; a later write would mark that live set as disposed.
    disposedValue_ = true;
    CommonTool::ObjectPool<ObjectFaceF>::Recycle(this);
}

}  // namespace Net3dBool
