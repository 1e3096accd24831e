// The fast neighbour merge. It replays the pair loop of MergeNeighborsByPairs exactly: for each
// outer face a it looks for the first inner position b, after the last merge, at which the pair
// loop would merge, merges there through the same step, and goes on from b.
//
// Whether (a, b) merges depends on b only through three things: b's own plane (fixed), b's root
// and that root's corners. "One triangle" and "neighbour" are questions about the two roots; only
// "same plane" asks about b itself. So the search runs over roots: an index of the current root
// triangles' directed edges, keyed by the cells of both end points, yields every root that can
// share an edge with a's root in the opposite direction; for each such root the neighbour test
// runs once, and its members (kept sorted) give the first position after the last merge whose
// own plane matches a's. Corners count as equal within FaceF::TOL per component, so each end
// point is looked up in every cell its tolerance box touches.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "geometry/ObjectFaceF.h"

namespace Net3dBool {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Cells much wider than the tolerance, so a tolerance box mostly touches one cell per axis. An odd
// size and offset keep round coordinates (integers, halves, tenths) off the cell boundaries, where
// every lookup would touch two cells per axis.
constexpr double kCellSize = 1.37e-4;
constexpr double kCellOffset = 0.3183;
// FaceF::TOL plus more than the rounding of a float difference: every pair of coordinates that
// compares equal lies within this reach of each other.
constexpr double kReach = 1.01e-5;
constexpr double kCellLimit = 4.0e18;

struct CellSpan {
    std::int64_t low[3];
    std::int64_t high[3];
};

std::int64_t CellOf(double coordinate) {
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate / kCellSize + kCellOffset), -kCellLimit, kCellLimit));
}

bool IsFinite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

CellSpan SpanOf(const glm::vec3& p) {
    CellSpan span{};
    for (int axis = 0; axis < 3; ++axis) {
        span.low[axis] = CellOf(static_cast<double>(p[axis]) - kReach);
        span.high[axis] = CellOf(static_cast<double>(p[axis]) + kReach);
    }
    return span;
}

std::uint64_t Mix(std::uint64_t hash, std::int64_t value) {
    std::uint64_t x = hash ^ (static_cast<std::uint64_t>(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Key 0 marks an empty slot; distinct cell pairs that hash alike only share a list.
std::uint64_t EdgeKey(const std::int64_t start[3], const std::int64_t end[3]) {
    std::uint64_t hash = 0;
    for (int axis = 0; axis < 3; ++axis) hash = Mix(hash, start[axis]);
    for (int axis = 0; axis < 3; ++axis) hash = Mix(hash, end[axis]);
    return hash | 1;
}

// Directed edges of the root triangles, edge id = 3 * face + corner (corner -> corner + 1),
// in doubly linked lists per key of an open-addressing table.
class EdgeIndex {
public:
    explicit EdgeIndex(std::size_t faceCount)
        : edgeKey_(3 * faceCount, 0), next_(3 * faceCount, kNone), prev_(3 * faceCount, kNone) {
        std::size_t capacity = 16;
        while (capacity < 6 * faceCount) capacity *= 2;
        keys_.assign(capacity, 0);
        heads_.assign(capacity, kNone);
    }

    void Insert(std::uint32_t face, const std::array<glm::vec3, 3>& corners) {
        for (std::uint32_t j = 0; j < 3; ++j) {
            const glm::vec3& start = corners[j];
            const glm::vec3& end = corners[(j + 1) % 3];
            if (!IsFinite(start) || !IsFinite(end)) continue;  // never equal to anything
            const std::int64_t startCell[3] = {CellOf(start.x), CellOf(start.y), CellOf(start.z)};
            const std::int64_t endCell[3] = {CellOf(end.x), CellOf(end.y), CellOf(end.z)};
            Link(3 * face + j, EdgeKey(startCell, endCell));
        }
    }

    void Remove(std::uint32_t face) {
        for (std::uint32_t j = 0; j < 3; ++j) Unlink(3 * face + j);
    }

    // Calls visit(face, corner) for every indexed edge whose end points may equal start and end.
    template <typename Visit>
    void ForEachEdge(const glm::vec3& start, const glm::vec3& end, Visit&& visit) const {
        if (!IsFinite(start) || !IsFinite(end)) return;
        const CellSpan s = SpanOf(start);
        const CellSpan e = SpanOf(end);
        std::int64_t startCell[3];
        std::int64_t endCell[3];
        for (startCell[0] = s.low[0]; startCell[0] <= s.high[0]; ++startCell[0])
            for (startCell[1] = s.low[1]; startCell[1] <= s.high[1]; ++startCell[1])
                for (startCell[2] = s.low[2]; startCell[2] <= s.high[2]; ++startCell[2])
                    for (endCell[0] = e.low[0]; endCell[0] <= e.high[0]; ++endCell[0])
                        for (endCell[1] = e.low[1]; endCell[1] <= e.high[1]; ++endCell[1])
                            for (endCell[2] = e.low[2]; endCell[2] <= e.high[2]; ++endCell[2]) {
                                const std::size_t slot = Find(EdgeKey(startCell, endCell));
                                if (keys_[slot] == 0) continue;
                                for (std::uint32_t edge = heads_[slot]; edge != kNone; edge = next_[edge])
                                    visit(edge / 3, edge % 3);
                            }
    }

private:
    std::size_t Find(std::uint64_t key) const {
        const std::size_t mask = keys_.size() - 1;
        std::size_t slot = static_cast<std::size_t>(key) & mask;
        while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }

    void Link(std::uint32_t edge, std::uint64_t key) {
        std::size_t slot = Find(key);
        if (keys_[slot] == 0) {
            if (2 * (usedSlots_ + 1) > keys_.size()) {
                Grow();
                slot = Find(key);
            }
            keys_[slot] = key;
            ++usedSlots_;
        }
        edgeKey_[edge] = key;
        prev_[edge] = kNone;
        next_[edge] = heads_[slot];
        if (heads_[slot] != kNone) prev_[heads_[slot]] = edge;
        heads_[slot] = edge;
    }

    void Unlink(std::uint32_t edge) {
        const std::uint64_t key = edgeKey_[edge];
        if (key == 0) return;
        if (prev_[edge] != kNone)
            next_[prev_[edge]] = next_[edge];
        else
            heads_[Find(key)] = next_[edge];
        if (next_[edge] != kNone) prev_[next_[edge]] = prev_[edge];
        edgeKey_[edge] = 0;
        next_[edge] = prev_[edge] = kNone;
    }

    // Keys whose lists ran empty stay in the table; growing drops them.
    void Grow() {
        std::vector<std::uint64_t> oldKeys = std::move(keys_);
        std::vector<std::uint32_t> oldHeads = std::move(heads_);
        keys_.assign(oldKeys.size() * 2, 0);
        heads_.assign(oldKeys.size() * 2, kNone);
        usedSlots_ = 0;
        for (std::size_t i = 0; i < oldKeys.size(); ++i) {
            if (oldKeys[i] == 0 || oldHeads[i] == kNone) continue;
            const std::size_t slot = Find(oldKeys[i]);
            keys_[slot] = oldKeys[i];
            heads_[slot] = oldHeads[i];
            ++usedSlots_;
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> heads_;
    std::size_t usedSlots_ = 0;
    std::vector<std::uint64_t> edgeKey_;  // 0 while not indexed
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> prev_;
};

}  // namespace

void ObjectFaceF::MergeNeighbors() {
    auto& faces = weak_faceFs_->Body();
    const auto n = static_cast<std::uint32_t>(faces.size());
    if (n < 2) return;

    // Roots by position, mirroring the faces' own links (which may already be set by an earlier
    // merge); compressed paths here leave the faces' links as the pair loop sets them.
    std::vector<std::uint32_t> up(n);
    {
        // Positions of faces, to translate existing links.
        std::vector<std::pair<const FaceF*, std::uint32_t>> position(n);
        for (std::uint32_t k = 0; k < n; ++k) position[k] = {faces[k], k};
        std::sort(position.begin(), position.end());
        for (std::uint32_t k = 0; k < n; ++k) {
            const FaceF* root = &faces[k]->Root();
            auto found = std::lower_bound(position.begin(), position.end(), std::make_pair(root, std::uint32_t{0}));
            // A root outside this set cannot happen through this set's own merges; treat the face
            // as its own root then (it still reads its root's corners through FaceF).
            up[k] = (found != position.end() && found->first == root) ? found->second : k;
        }
    }
    auto find = [&up](std::uint32_t k) {
        std::uint32_t root = k;
        while (up[root] != root) root = up[root];
        while (up[k] != root) k = std::exchange(up[k], root);
        return root;
    };

    // The roots' corners, copied out of the faces: the search reads them far more often than
    // merges change them, and the faces' own lists lie scattered in memory.
    std::vector<std::array<glm::vec3, 3>> corners(n);
    auto copyCorners = [&](std::uint32_t root) {
        const auto& list = faces[root]->Vertices();
        corners[root] = {list[0], list[1], list[2]};
    };
    std::vector<std::set<std::uint32_t>> members(n);
    EdgeIndex edges(n);
    for (std::uint32_t k = 0; k < n; ++k) members[find(k)].insert(k);
    for (std::uint32_t k = 0; k < n; ++k) {
        if (find(k) != k) continue;
        copyCorners(k);
        edges.Insert(k, corners[k]);
    }

    std::vector<std::uint32_t> candidates;
    for (std::uint32_t a = 0; a < n; ++a) {
        FaceF& fa = *faces[a];
        std::uint32_t next = 0;  // the first inner position the pair loop has not tried yet
        while (next < n) {
            const std::uint32_t rootA = find(a);
            const auto& cornersA = corners[rootA];
            candidates.clear();
            for (int i = 0; i < 3; ++i) {
                const glm::vec3& shared = cornersA[static_cast<std::size_t>(i)];
                const glm::vec3& before = cornersA[static_cast<std::size_t>((i + 2) % 3)];
                edges.ForEachEdge(shared, before, [&](std::uint32_t root, std::uint32_t j) {
                    if (root == rootA) return;
                    const auto& other = corners[root];
                    if (FaceF::SameVector(other[j], shared) && FaceF::SameVector(other[(j + 1) % 3], before))
                        candidates.push_back(root);
                });
            }
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

            // Root faces stand in for a and b in every test but the plane's: they give the same
            // answers, and reading them directly skips walking long chains of merged faces.
            FaceF& rootFaceA = *faces[rootA];
            std::uint32_t first = kNone;
            int firstCommonA = -1;
            int firstCommonB = -1;
            for (std::uint32_t root : candidates) {
                const FaceF& rootFace = *faces[root];
                int faCommon = -1;
                int fbCommon = -1;
                if (rootFaceA.SameFace(rootFace) || !FaceF::TryConfirmNeighbor(rootFaceA, rootFace, faCommon, fbCommon))
                    continue;
                const auto& group = members[root];
                for (auto b = group.lower_bound(next); b != group.end() && *b < first; ++b) {
                    if (fa.SamePlane(*faces[*b])) {
                        first = *b;
                        firstCommonA = faCommon;
                        firstCommonB = fbCommon;
                        break;
                    }
                }
            }
            if (first == kNone) break;

            const std::uint32_t rootB = find(first);
            Absorb(rootFaceA, *faces[rootB], firstCommonA, firstCommonB);
            edges.Remove(rootB);
            edges.Remove(rootA);
            copyCorners(rootA);
            edges.Insert(rootA, corners[rootA]);
            up[rootB] = rootA;
            if (members[rootA].size() < members[rootB].size()) members[rootA].swap(members[rootB]);
            members[rootA].merge(members[rootB]);
            next = first + 1;
        }
    }
}

}  // namespace Net3dBool
