/*
 * Keeps pooled triangles that can be chained into merge groups. Corners are read through the top
 * root, while plane normal and distance stay with each face as computed in InitMember. The
 * neighbour test reports which corners two triangles share, and SetParent joins their groups.
 */
#include "geometry/FaceF.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>

namespace Net3dBool {

FaceF* FaceF::Create(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3) {
    // The first callback refits a recycled face, the second builds one when a new face is needed.
    return CommonTool::ObjectPool<FaceF>::Create([&](FaceF& face) { face.InitMember(p1, p2, p3); },
                                                 [&] { return std::make_unique<FaceF>(p1, p2, p3); });
}

FaceF& FaceF::InitMember(const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3) {
    weak_vertices_ = CommonTool::CollectionPool<glm::vec3>::ListCell::Create({p1, p2, p3});
    const glm::vec3 normal = glm::cross(p2 - p1, p3 - p1);
    planeNormal_ = normal / glm::length(normal);
    disOrigin2plane_ = glm::dot(p1, planeNormal_);
    // Re-arms Dispose, which would otherwise return at once for a recycled face.
    disposedValue_ = false;
    return *this;
}

FaceF& FaceF::Root() {
    FaceF* face = this;
    while (face->root_) face = face->root_;
    return *face;
}

const FaceF& FaceF::Root() const {
    const FaceF* face = this;
    while (face->root_) face = face->root_;
    return *face;
}

float FaceF::Area() const {
    const auto& v = Vertices();
    return 0.5f * glm::length(glm::cross(v[1] - v[0], v[2] - v[0]));
}

bool FaceF::SamePlane(const FaceF& another) const {
    // Normals are compared with their sign, so coplanar triangles of opposite winding do not
    // match.
    return SameVector(planeNormal_, another.planeNormal_) &&
           std::abs(disOrigin2plane_ - another.disOrigin2plane_) < TOL;
}

bool FaceF::SameVector(const glm::vec3& a, const glm::vec3& b) {
    return std::abs(a.x - b.x) < TOL && std::abs(a.y - b.y) < TOL && std::abs(a.z - b.z) < TOL;
}

bool FaceF::SameFace(const FaceF& another) const {
    const FaceF& root = Root();
    const FaceF& anotherRoot = another.Root();
    if (&root == &anotherRoot) return true;
    return SameCorners(Corners(root.weak_vertices_->Body().data(), 3),
                       Corners(anotherRoot.weak_vertices_->Body().data(), 3));
}

bool FaceF::SameCorners(Corners a, Corners b) {
    // Corners are paired by index, so the same triangle listed from another starting corner does
    // not match.
    return SameVector(a[0], b[0]) && SameVector(a[1], b[1]) && SameVector(a[2], b[2]);
}

void FaceF::SetParent(FaceF& parent) {
    FaceF& top = Root();
    FaceF& parentTop = parent.Root();
    // Linking top to top moves this face's whole group along, not just the one face.
    if (&top != &parentTop) top.root_ = &parentTop;
}

bool FaceF::TryConfirmNeighbor(const FaceF& fa, const FaceF& fb, int& faCommon, int& fbCommon) {
    return TryConfirmNeighbor(Corners(fa.Vertices().Body().data(), 3), Corners(fb.Vertices().Body().data(), 3),
                              faCommon, fbCommon);
}

bool FaceF::TryConfirmNeighbor(Corners a, Corners b, int& faCommon, int& fbCommon) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!SameVector(a[i], b[j]) || !SameVector(a[(i + 2) % 3], b[(j + 1) % 3])) continue;
            const glm::vec3& next = a[(i + 1) % 3];
            // With a = (0,0), (1,0), (0,1) and b = (0,0), (0,1), (-1,0) in the z = 0 plane, i = j
            // = 0 passes: the shared edge matches reversed, and (1,0), (0,0), (-1,0) give a zero
            // cross product, so the union is one triangle.
            if (glm::length(glm::cross(a[i] - next, b[(j + 2) % 3] - next)) < TOL) {
                faCommon = i;
                fbCommon = j;
                return true;
            }
        }
    }
    faCommon = -1;
    fbCommon = -1;
    return false;
}

bool FaceF::FaceClearOf(const FaceF& fa, const FaceF& fb, float epsilon) {
    const auto& a = fa.Vertices();
    const auto& b = fb.Vertices();
    for (int axis = 0; axis < 3; ++axis) {
        const auto [aMin, aMax] = std::minmax({a[0][axis], a[1][axis], a[2][axis]});
        const auto [bMin, bMax] = std::minmax({b[0][axis], b[1][axis], b[2][axis]});
        if (aMin > bMax + epsilon || aMax < bMin - epsilon) return true;
    }
    return false;
}

void FaceF::Dispose() {
    if (disposedValue_) return;
    weak_vertices_.Dispose();
    // InitMember does not touch the link, so without this reset a reused face would still read its
    // former root's corners.
    root_ = nullptr;
    disposedValue_ = true;
    // Last: once back in the pool another thread may take it.
    CommonTool::ObjectPool<FaceF>::Recycle(this);
}

}  // namespace Net3dBool
