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
#include <memory_resource>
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
constexpr double kCellsPerUnit = 1 / kCellSize;
// FaceF::TOL plus more than the rounding of a float difference: every pair of coordinates that
// compares equal lies within this reach of each other.
constexpr double kReach = 1.01e-5;
constexpr double kCellLimit = 4.0e18;

struct CellSpan {
    std::int64_t low[3];
    std::int64_t high[3];
};

std::int64_t CellOf(double coordinate) {
    return static_cast<std::int64_t>(std::clamp(std::floor(coordinate * kCellsPerUnit + kCellOffset), -kCellLimit, kCellLimit));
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

// Multiply-xor per axis, then one avalanche for the pair.
std::uint64_t PointHash(const std::int64_t cell[3]) {
    return static_cast<std::uint64_t>(cell[0]) * 0x9e3779b97f4a7c15ULL ^
           static_cast<std::uint64_t>(cell[1]) * 0xc2b2ae3d27d4eb4fULL ^
           static_cast<std::uint64_t>(cell[2]) * 0x165667b19e3779f9ULL;
}

// Key 0 marks an empty slot; distinct cell pairs that hash alike only share a list.
std::uint64_t EdgeKey(std::uint64_t startHash, std::uint64_t endHash) {
    std::uint64_t x = startHash ^ (endHash * 0xbf58476d1ce4e5b9ULL + 0x94d049bb133111ebULL);
    x ^= x >> 31;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    return x | 1;
}

// Directed edges of the root triangles, edge id = 3 * face + corner (corner -> corner + 1),
// in doubly linked lists per key of an open-addressing table.
class EdgeIndex {
public:
    explicit EdgeIndex(std::size_t faceCount)
        : edgeKey_(3 * faceCount, 0),
          edgeSlot_(3 * faceCount, 0),
          next_(3 * faceCount, kNone),
          prev_(3 * faceCount, kNone) {
        std::size_t capacity = 16;
        while (capacity < 6 * faceCount) capacity *= 2;
        table_.assign(capacity, Slot{});
    }

    // Indexes the face's edges under its current corners; edges whose key is unchanged stay.
    void Insert(std::uint32_t face, const std::array<glm::vec3, 3>& corners) {
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t edge = 3 * face + j;
            const glm::vec3& start = corners[j];
            const glm::vec3& end = corners[(j + 1) % 3];
            if (!IsFinite(start) || !IsFinite(end)) {  // never equal to anything
                Unlink(edge);
                continue;
            }
            const std::int64_t startCell[3] = {CellOf(start.x), CellOf(start.y), CellOf(start.z)};
            const std::int64_t endCell[3] = {CellOf(end.x), CellOf(end.y), CellOf(end.z)};
            const std::uint64_t key = EdgeKey(PointHash(startCell), PointHash(endCell));
            if (edgeKey_[edge] == key) continue;
            Unlink(edge);
            Link(edge, key);
        }
    }

    void Remove(std::uint32_t face) {
        for (std::uint32_t j = 0; j < 3; ++j) Unlink(3 * face + j);
    }

    // Calls visit(face, corner) for every indexed edge whose end points may equal start and end.
    template <typename Visit>
    void ForEachEdge(const glm::vec3& start, const glm::vec3& end, Visit&& visit) const {
        if (!IsFinite(start) || !IsFinite(end)) return;
        std::uint64_t startHashes[8];
        std::uint64_t endHashes[8];
        const int starts = CellHashes(SpanOf(start), startHashes);
        const int ends = CellHashes(SpanOf(end), endHashes);
        for (int s = 0; s < starts; ++s) {
            for (int e = 0; e < ends; ++e) {
                const Slot& slot = table_[Find(EdgeKey(startHashes[s], endHashes[e]))];
                if (slot.key == 0) continue;
                for (std::uint32_t edge = slot.head; edge != kNone; edge = next_[edge]) visit(edge / 3, edge % 3);
            }
        }
    }

private:
    // The hashes of every cell a span touches (at most two per axis).
    static int CellHashes(const CellSpan& span, std::uint64_t* hashes) {
        int count = 0;
        std::int64_t cell[3];
        for (cell[0] = span.low[0]; cell[0] <= span.high[0]; ++cell[0])
            for (cell[1] = span.low[1]; cell[1] <= span.high[1]; ++cell[1])
                for (cell[2] = span.low[2]; cell[2] <= span.high[2]; ++cell[2]) hashes[count++] = PointHash(cell);
        return count;
    }

    std::size_t Find(std::uint64_t key) const {
        const std::size_t mask = table_.size() - 1;
        // Bit 0 is always set, so the slot comes from the bits above it.
        std::size_t slot = static_cast<std::size_t>(key >> 1) & mask;
        while (table_[slot].key != 0 && table_[slot].key != key) slot = (slot + 1) & mask;
        return slot;
    }

    void Link(std::uint32_t edge, std::uint64_t key) {
        std::size_t slot = Find(key);
        if (table_[slot].key == 0) {
            if (2 * (usedSlots_ + 1) > table_.size()) {
                Grow();
                slot = Find(key);
            }
            table_[slot].key = key;
            ++usedSlots_;
        }
        edgeKey_[edge] = key;
        edgeSlot_[edge] = static_cast<std::uint32_t>(slot);
        prev_[edge] = kNone;
        next_[edge] = table_[slot].head;
        if (table_[slot].head != kNone) prev_[table_[slot].head] = edge;
        table_[slot].head = edge;
    }

    void Unlink(std::uint32_t edge) {
        const std::uint64_t key = edgeKey_[edge];
        if (key == 0) return;
        if (prev_[edge] != kNone)
            next_[prev_[edge]] = next_[edge];
        else
            table_[edgeSlot_[edge]].head = next_[edge];
        if (next_[edge] != kNone) prev_[next_[edge]] = prev_[edge];
        edgeKey_[edge] = 0;
        next_[edge] = prev_[edge] = kNone;
    }

    // Keys whose lists ran empty stay in the table; growing drops them.
    void Grow() {
        std::vector<Slot> old = std::move(table_);
        table_.assign(old.size() * 2, Slot{});
        usedSlots_ = 0;
        for (const Slot& moving : old) {
            if (moving.key == 0 || moving.head == kNone) continue;
            const std::size_t slot = Find(moving.key);
            table_[slot] = moving;
            for (std::uint32_t edge = moving.head; edge != kNone; edge = next_[edge])
                edgeSlot_[edge] = static_cast<std::uint32_t>(slot);
            ++usedSlots_;
        }
    }

    // Key and list head side by side: one cache line per probe.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t head = kNone;
    };
    std::vector<Slot> table_;
    std::size_t usedSlots_ = 0;
    std::vector<std::uint64_t> edgeKey_;    // 0 while not indexed
    std::vector<std::uint32_t> edgeSlot_;  // the table slot of the edge's list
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
    for (std::uint32_t k = 0; k < n; ++k) up[k] = k;
    const bool linked = std::any_of(faces.begin(), faces.end(), [](const FaceF* face) { return !face->IsRoot(); });
    if (linked) {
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
    // Members of each root in position order; an empty set stands for the root alone, so faces
    // that never merge cost no allocation, and the nodes come from one arena for this merge.
    std::pmr::monotonic_buffer_resource arena;
    std::vector<std::pmr::set<std::uint32_t>> members;
    members.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) members.emplace_back(&arena);
    if (linked)
        for (std::uint32_t k = 0; k < n; ++k)
            if (find(k) != k) members[find(k)].insert({find(k), k});
    EdgeIndex edges(n);
    // Two tight passes rather than one: the reads of scattered corner lists overlap better.
    for (std::uint32_t k = 0; k < n; ++k)
        if (find(k) == k) copyCorners(k);
    for (std::uint32_t k = 0; k < n; ++k)
        if (find(k) == k) edges.Insert(k, corners[k]);

    // Roots that pass the root-level tests against a's root, with their common corners. They change
    // only with a merge, so faces that share a root reuse them until the next merge.
    struct Neighbour {
        std::uint32_t root;
        int faCommon;
        int fbCommon;
    };
    std::vector<std::uint32_t> candidates;
    std::vector<Neighbour> neighbours;
    std::uint32_t neighboursOf = kNone;
    std::uint64_t merges = 0;
    std::uint64_t neighboursAtMerge = 0;

    for (std::uint32_t a = 0; a < n; ++a) {
        FaceF& fa = *faces[a];
        std::uint32_t next = 0;  // the first inner position the pair loop has not tried yet
        while (next < n) {
            const std::uint32_t rootA = find(a);
            // Root faces stand in for a and b in every test but the plane's: they give the same
            // answers, and reading them directly skips walking long chains of merged faces.
            FaceF& rootFaceA = *faces[rootA];
            if (neighboursOf != rootA || neighboursAtMerge != merges) {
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
                // The candidates are other roots, so "one triangle" comes down to their corners.
                neighbours.clear();
                for (std::uint32_t root : candidates) {
                    int faCommon = -1;
                    int fbCommon = -1;
                    if (!FaceF::SameCorners(cornersA, corners[root]) &&
                        FaceF::TryConfirmNeighbor(cornersA, corners[root], faCommon, fbCommon))
                        neighbours.push_back({root, faCommon, fbCommon});
                }
                neighboursOf = rootA;
                neighboursAtMerge = merges;
            }

            std::uint32_t first = kNone;
            const Neighbour* chosen = nullptr;
            for (const Neighbour& neighbour : neighbours) {
                const auto& group = members[neighbour.root];
                if (group.empty()) {
                    if (neighbour.root >= next && neighbour.root < first && fa.SamePlane(*faces[neighbour.root])) {
                        first = neighbour.root;
                        chosen = &neighbour;
                    }
                    continue;
                }
                for (auto b = group.lower_bound(next); b != group.end() && *b < first; ++b) {
                    if (fa.SamePlane(*faces[*b])) {
                        first = *b;
                        chosen = &neighbour;
                        break;
                    }
                }
            }
            if (!chosen) break;

            const std::uint32_t rootB = chosen->root;
            Absorb(rootFaceA, *faces[rootB], chosen->faCommon, chosen->fbCommon);
            ++merges;
            edges.Remove(rootB);
            copyCorners(rootA);
            edges.Insert(rootA, corners[rootA]);
            up[rootB] = rootA;
            if (members[rootA].empty()) members[rootA].insert(rootA);
            if (members[rootB].empty()) members[rootB].insert(rootB);
            if (members[rootA].size() < members[rootB].size()) members[rootA].swap(members[rootB]);
            members[rootA].merge(members[rootB]);
            next = first + 1;
        }
    }
}

}  // namespace Net3dBool
