/*
 * Projects a decal onto another mesh by cutting that mesh's triangles to the box from -1 to 1 in
 * this object's local space. Recalculate moves the source into that space, clips it face by face,
 * fills six parallel lists and ends in RefreshMesh, which checks them and writes the mesh.
 * OnEnable takes the shorter path, straight to RefreshMesh with lists kept from earlier. The
 * serialized flag decides whether the lists survive a refresh.
 */
#include "toolkit/decal/MeshDecal.h"

#include <algorithm>
#include <array>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace {

using Vertex = MeshDecal::Vertex;
using Triangle = MeshDecal::Triangle;

// The box faces in clipping order: left, up, right, down, back, forward. Each is the plane
// dot(n, p) = 1; a point is outside it when dot(n, p) > 1.
constexpr std::array<glm::vec3, 6> kClipDirections{
    glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0),
    glm::vec3(0, -1, 0), glm::vec3(0, 0, -1), glm::vec3(0, 0, 1),
};

// Pieces this small are what a corner lying on a face leaves behind: a sliver of no area.
constexpr float kMinDoubleArea = 1e-9f;

bool HasArea(const Triangle& t) {
    // The cross product's length is twice the triangle's area, hence the doubled limit. A NaN
    // corner fails the comparison too and is dropped.
    return glm::length(glm::cross(t.B.position - t.A.position, t.C.position - t.A.position)) > kMinDoubleArea;
}

void Emit(std::vector<Triangle>& out, const Triangle& t) {
    if (HasArea(t)) out.push_back(t);
}

// A inside, B and C outside.
void NewTriangle(const Vertex& A, const Vertex& B, const Vertex& C, float fA, float fB, float fC,
                 std::vector<Triangle>& out) {
    // dot(n, p) changes linearly along an edge, so this is the fraction at which it reaches 1.
    // With fA = 0.5 and fB = 1.5 the cut lies at 0.5. The divisor cannot be zero, because A is at
    // most 1 and B is above it.
    const Vertex AB = Vertex::Lerp(A, B, (1 - fA) / (fB - fA));
    const Vertex AC = Vertex::Lerp(A, C, (1 - fA) / (fC - fA));
    Emit(out, {A, AB, AC});
}

// A outside, B and C inside: the part inside is a quad, cut in two.
void NewQuad(const Vertex& A, const Vertex& B, const Vertex& C, float fA, float fB, float fC,
             std::vector<Triangle>& out) {
    // The same formula with both signs reversed: fA = 1.5 and fB = 0 give -0.5 / -1.5, a third of
    // the way from A.
    const Vertex AB = Vertex::Lerp(A, B, (1 - fA) / (fB - fA));
    const Vertex AC = Vertex::Lerp(A, C, (1 - fA) / (fC - fA));
    // The quad runs B, C, AC, AB; splitting it along B to AC gives both halves the winding of the
    // original.
    Emit(out, {B, C, AC});
    Emit(out, {B, AC, AB});
}

// Slices one triangle against the plane dot(n, p) = 1 into `out`. A corner on the plane counts
// as inside, so a triangle touching the face from inside passes whole.
void Slice(const Triangle& t, const glm::vec3& n, std::vector<Triangle>& out) {
    const float fA = glm::dot(n, t.A.position), fB = glm::dot(n, t.B.position), fC = glm::dot(n, t.C.position);
    const bool inA = fA <= 1, inB = fB <= 1, inC = fC <= 1;
    const int inside = int(inA) + int(inB) + int(inC);
    if (inside == 0) return;
    if (inside == 3) {
        out.push_back(t);
        return;
    }
    // Rotate the corners so the odd one out leads, keeping the winding.
    if (inside == 1) {
        // Corners and their distances move round together in cyclic order. Swapping two of them
        // would turn the piece to face the other way.
        if (inA) NewTriangle(t.A, t.B, t.C, fA, fB, fC, out);
        else if (inB) NewTriangle(t.B, t.C, t.A, fB, fC, fA, out);
        else NewTriangle(t.C, t.A, t.B, fC, fA, fB, out);
    } else {
        if (!inA) NewQuad(t.A, t.B, t.C, fA, fB, fC, out);
        else if (!inB) NewQuad(t.B, t.C, t.A, fB, fC, fA, out);
        else NewQuad(t.C, t.A, t.B, fC, fA, fB, out);
    }
}

// A quick rejection, not an exact one. The triangle (3,0,0), (0,3,0), (3,3,0) misses the box past
// its corner yet is not wholly beyond a single face, so it passes here and clipping reduces it to
// nothing.
bool AllOutside(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& n) {
    return glm::dot(n, a) > 1 && glm::dot(n, b) > 1 && glm::dot(n, c) > 1;
}

}  // namespace

Vertex Vertex::Lerp(const Vertex& a, const Vertex& b, float d) {
    // Rounding can push the fraction slightly past an end; clamping keeps the new vertex on the
    // edge.
    d = std::clamp(d, 0.0f, 1.0f);
    Vertex v;
    v.position = a.position + (b.position - a.position) * d;
    v.normal = a.normal + (b.normal - a.normal) * d;
    v.uv = a.uv + (b.uv - a.uv) * d;
    v.tangent = glm::vec4(glm::vec3(a.tangent) + (glm::vec3(b.tangent) - glm::vec3(a.tangent)) * d, 0.0f);
    return v;
}

bool MeshDecal::IsInsideUnitCube(const glm::vec3& p) {
    // The bounds are inclusive, matching Slice, where a corner on a face counts as inside. The box
    // is 2 units wide per axis.
    return std::abs(p.x) <= 1 && std::abs(p.y) <= 1 && std::abs(p.z) <= 1;
}

vanta::Transform* MeshDecal::sourceTransform() const {
    // An explicit target wins over the parent; with neither, the result is null and callers must
    // cope.
    if (auto* target = targetMesh.get()) return target;
    return transform().parent();
}

std::shared_ptr<vanta::Mesh> MeshDecal::sourceMesh() const {
    auto* source = sourceTransform();
    if (!source) return nullptr;
    // A filter without a mesh does not end the search; the skinned renderer is still tried.
    if (auto* filter = source->gameObject().GetComponent<vanta::MeshFilter>(); filter && filter->sharedMesh) {
        return filter->sharedMesh;
    }
    if (auto* skinned = source->gameObject().GetComponent<vanta::SkinnedMeshRenderer>()) return skinned->sharedMesh;
    return nullptr;
}

vanta::MeshFilter& MeshDecal::meshFilter() {
    // Found once and then cached. If the object has no filter one is added, so even reading mesh()
    // can change the object.
    if (!_meshFilter) {
        auto* filter = gameObject().GetComponent<vanta::MeshFilter>();
        _meshFilter = filter ? filter : &gameObject().AddComponent<vanta::MeshFilter>();
    }
    return *_meshFilter;
}

vanta::MeshRenderer& MeshDecal::meshRenderer() {
    if (!_meshRenderer) {
        auto* renderer = gameObject().GetComponent<vanta::MeshRenderer>();
        _meshRenderer = renderer ? renderer : &gameObject().AddComponent<vanta::MeshRenderer>();
    }
    return *_meshRenderer;
}

std::shared_ptr<vanta::Mesh> MeshDecal::mesh() { return meshFilter().sharedMesh; }
void MeshDecal::setMesh(std::shared_ptr<vanta::Mesh> mesh) { meshFilter().sharedMesh = std::move(mesh); }

void MeshDecal::setMaterial(std::shared_ptr<vanta::Material> material) {
    // Kept in the member as well, because RefreshMesh applies m_Material again after each build.
    m_Material = std::move(material);
    meshRenderer().setSharedMaterial(m_Material);
}

void MeshDecal::OnEnable() {
    // meshIsRefreshed prevents a rebuild whenever the object is enabled again. Without serialized,
    // no lists are kept to build from.
    if (serialized && !meshIsRefreshed) RefreshMesh();
}

void MeshDecal::Recalculate() {
    const auto source = sourceMesh();
    if (!source) return;
    auto* sourceNode = sourceTransform();

    const auto srcVertices = source->vertices();
    const auto srcNormals = source->normals();
    const auto srcTangents = source->tangents();
    const auto srcUVs = source->GetUVs(0);
    tempTriangles.clear();
    for (int index : source->triangles()) tempTriangles.push_back(index);

    const std::size_t n = srcVertices.size();
    // A channel shorter than the vertex list counts as missing, since it is indexed by vertex
    // below. The first one found is reported. A source without triangles passes and gives an empty
    // decal.
    const char* missing = srcNormals.size() < n    ? "normals"
                          : srcTangents.size() < n ? "tangents"
                          : srcUVs.size() < n      ? "texture coordinates"
                                                   : nullptr;
    if (missing && !tempTriangles.empty()) {
        vanta::Log::Error("MeshDecal " + gameObject().name() + ": the mesh \"" + source->name() + "\" has no " + missing +
                          " for its vertices; the decal is left as it was");
        return;
    }

    // Source local space into projector local space: positions through both matrices, directions
    // through the rotations only. Each vertex is taken over once, not once per corner.
    const glm::mat4 toProjector = transform().worldToLocalMatrix() * sourceNode->localToWorldMatrix();
    // Scale does not enter the rotation, so directions keep their length.
    const glm::quat turn = glm::inverse(transform().rotation()) * sourceNode->rotation();
    std::vector<glm::vec3> p(n), nrm(n), tan(n);
    std::vector<bool> turned(n, false);
    // Positions are needed for every vertex by the rejection test; directions wait until a
    // triangle survives it.
    for (std::size_t i = 0; i < n; ++i) p[i] = glm::vec3(toProjector * glm::vec4(srcVertices[i], 1.0f));
    auto turnDirections = [&](std::size_t i) {
        if (turned[i]) return;
        nrm[i] = turn * srcNormals[i];
        tan[i] = turn * glm::vec3(srcTangents[i]);
        turned[i] = true;
    };

    std::vector<Triangle> result, queueIn, queueOut;
    // Written as t + 2 < size so that an empty list does not wrap round and leftover indices are
    // ignored.
    for (std::size_t t = 0; t + 2 < tempTriangles.size(); t += 3) {
        // A negative index becomes a huge unsigned value, so the single test against n catches
        // both ends.
        const auto ia = static_cast<std::size_t>(tempTriangles[t]);
        const auto ib = static_cast<std::size_t>(tempTriangles[t + 1]);
        const auto ic = static_cast<std::size_t>(tempTriangles[t + 2]);
        if (ia >= n || ib >= n || ic >= n) continue;
        const glm::vec3 &pA = p[ia], &pB = p[ib], &pC = p[ic];
        if (std::any_of(kClipDirections.begin(), kClipDirections.end(),
                        [&](const glm::vec3& dir) { return AllOutside(pA, pB, pC, dir); })) {
            continue;
        }
        turnDirections(ia);
        turnDirections(ib);
        turnDirections(ic);
        // The box is projected along +z, so surfaces facing the projector have negative z normals.
        // The sum decides for the whole triangle, and a sum of exactly 0 is kept.
        if (removeBackfaces && nrm[ia].z + nrm[ib].z + nrm[ic].z > 0) continue;
        auto vertexOf = [&](std::size_t i) { return Vertex{p[i], nrm[i], glm::vec4(tan[i], 0.0f), srcUVs[i]}; };
        const Triangle triangle{vertexOf(ia), vertexOf(ib), vertexOf(ic)};
        // The box is convex: with three corners inside, the whole triangle is inside and needs no
        // cutting.
        if (IsInsideUnitCube(pA) && IsInsideUnitCube(pB) && IsInsideUnitCube(pC)) {
            result.push_back(triangle);
            continue;
        }
        queueIn.assign(1, triangle);
        // Each face cuts what the previous faces left, and the swap makes one pass's output the
        // next one's input. A piece yields at most two per pass.
        for (const auto& dir : kClipDirections) {
            queueOut.clear();
            for (const auto& piece : queueIn) Slice(piece, dir, queueOut);
            std::swap(queueIn, queueOut);
        }
        result.insert(result.end(), queueIn.begin(), queueIn.end());
    }

    // Built into scratch lists, then the stored ones are replaced in one go.
    std::vector<glm::vec3> builtVertices, builtNormals;
    std::vector<glm::vec4> builtTangents;
    std::vector<glm::vec2> builtUVs, builtOriginalUVs;
    std::vector<std::int32_t> builtTriangles;
    const std::size_t corners = result.size() * 3;
    builtVertices.reserve(corners);
    builtNormals.reserve(corners);
    builtTangents.reserve(corners);
    builtUVs.reserve(corners);
    builtOriginalUVs.reserve(corners);
    builtTriangles.reserve(corners);
    for (const auto& t : result) {
        for (const Vertex* v : {&t.A, &t.B, &t.C}) {
            // The index is taken before the push, so it names the vertex about to be added.
            // Corners are not shared and indices simply run 0, 1, 2 and on.
            builtTriangles.push_back(static_cast<std::int32_t>(builtVertices.size()));
            builtVertices.push_back(v->position);
            builtNormals.push_back(v->normal);
            builtTangents.push_back(v->tangent);
            builtOriginalUVs.push_back(v->uv);
        }
    }
    for (std::size_t i = 0; i < builtVertices.size(); ++i) {
        // Maps the box's x and y to 0..1: -1 gives 0, 0 gives 0.5, 1 gives 1. It has to precede
        // the offset, which moves the vertex and would shift the picture.
        builtUVs.emplace_back(builtVertices[i].x * 0.5f + 0.5f, builtVertices[i].y * 0.5f + 0.5f);
        builtVertices[i] += builtNormals[i] * offset;
    }
    vertices = std::move(builtVertices);
    normals = std::move(builtNormals);
    tangents = std::move(builtTangents);
    uvs = std::move(builtUVs);
    originalUVs = std::move(builtOriginalUVs);
    triangles = std::move(builtTriangles);
    RefreshMesh();
}

void MeshDecal::RefreshMesh() {
    auto& renderer = meshRenderer();
    auto& filter = meshFilter();
    // Nothing to show: the renderer is switched off, and a mesh already in the filter stays there
    // undrawn.
    if (vertices.empty() || triangles.empty()) {
        renderer.setEnabled(false);
        return;
    }
    // Stored lists come from scene data too: lists that do not fit together build nothing.
    const std::size_t n = vertices.size();
    // With 6 vertices the other four lists must hold 6 entries too, and the highest index allowed
    // is 5.
    const bool fits = normals.size() == n && tangents.size() == n && uvs.size() == n && originalUVs.size() == n &&
                      triangles.size() % 3 == 0 &&
                      std::all_of(triangles.begin(), triangles.end(),
                                  [n](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < n; });
    if (!fits) {
        vanta::Log::Error("MeshDecal " + gameObject().name() + ": the stored decal lists do not fit together");
        renderer.setEnabled(false);
        return;
    }
    renderer.setEnabled(true);
    const auto source = sourceMesh();
    const std::string name = (source ? source->name() : std::string()) + "_" + gameObject().name();
    auto built = filter.sharedMesh;
    // A mesh is reused only under the expected name, for example "Wall_Stain" for source "Wall"
    // and object "Stain". Otherwise a new one is made, so a differently named mesh in the filter
    // is not overwritten.
    if (!built || built->name() != name) {
        built = std::make_shared<vanta::Mesh>(name);
        filter.sharedMesh = built;
    }
    // Emptied first, so old triangles cannot refer past the end of a shorter vertex list.
    built->Clear();
    built->SetVertices(vertices);
    built->SetNormals(normals);
    built->SetTangents(tangents);
    built->SetTriangles(triangles, 0);
    // Channel 0 holds the projected coordinates, channel 1 the source mesh's own.
    built->SetUVs(0, uvs);
    built->SetUVs(1, originalUVs);
    built->Optimize();

    const auto hidden = hideComponents ? vanta::HideFlags::HideInInspector : vanta::HideFlags::None;
    filter.hideFlags = hidden;
    renderer.hideFlags = hidden;
    renderer.setSharedMaterial(m_Material);

    // Without serialized the lists are dropped once the mesh has them. Another RefreshMesh would
    // then find them empty and hide the decal, so changes have to go through Recalculate.
    if (serialized) {
        meshIsRefreshed = true;
    } else {
        vertices.clear();
        normals.clear();
        tangents.clear();
        uvs.clear();
        originalUVs.clear();
        triangles.clear();
        meshIsRefreshed = false;
    }
}
