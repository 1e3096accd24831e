#pragma once
// An axis-aligned box given by centre and size.
#include <glm/glm.hpp>

namespace vanta {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};

    Bounds() = default;
    Bounds(const glm::vec3& center_, const glm::vec3& size_) : center(center_), size(size_) {}
    static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) { return {(min + max) * 0.5f, max - min}; }

    glm::vec3 extents() const { return size * 0.5f; }
    glm::vec3 min() const { return center - extents(); }
    glm::vec3 max() const { return center + extents(); }
    void SetMinMax(const glm::vec3& min, const glm::vec3& max) { *this = FromMinMax(min, max); }

    // Faces count as inside: boxes that only touch intersect, a point on a face is contained.
    bool Intersects(const Bounds& other) const {
        const glm::vec3 a0 = min(), a1 = max(), b0 = other.min(), b1 = other.max();
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
    }
    bool Contains(const glm::vec3& point) const {
        const glm::vec3 lo = min(), hi = max();
        return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z &&
               point.z <= hi.z;
    }
    // Grows the box to take in the point (or box).
    void Encapsulate(const glm::vec3& point) { SetMinMax(glm::min(min(), point), glm::max(max(), point)); }
    void Encapsulate(const Bounds& other) {
        SetMinMax(glm::min(min(), other.min()), glm::max(max(), other.max()));
    }
    void Expand(float amount) { size += glm::vec3(amount); }

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The axis-aligned box around `local` moved by the matrix (the box of its eight corners).
inline Bounds TransformBounds(const Bounds& local, const glm::mat4& matrix) {
    const glm::vec3 centre = glm::vec3(matrix * glm::vec4(local.center, 1.0f));
    const glm::vec3 e = local.extents();
    glm::vec3 extent(0.0f);
    for (int axis = 0; axis < 3; ++axis) extent += glm::abs(glm::vec3(matrix[axis]) * e[axis]);
    return Bounds(centre, extent * 2.0f);
}

}  // namespace vanta
