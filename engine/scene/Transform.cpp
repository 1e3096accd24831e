/*
 * Keeps the parent and child links of the scene tree and converts between local and world space.
 * Position, rotation and scale are stored relative to the parent, and nothing is cached: world
 * getters recurse up to the root, and world setters convert back through the parent before
 * storing. SetParent changes the links, then has the SceneObject and the Engine update scene
 * membership and activation, and finally restores the world placement if asked to.
 */
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/math/VectorMath.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    // Roots have no parent list to search, so their order is kept by the scene.
    if (!parent_) return gameObject().rootIndex();
    auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) {
        gameObject().setRootIndex(index);
        return;
    }
    auto& siblings = parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    // The index counts positions after this transform has been taken out. Moving A to 2 in A, B, C
    // leaves B, C, so 2 is the end and the result is B, C, A.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

// The child count is one too high once this transform is removed, and SetSiblingIndex clamps it.
// Roots pass a huge index instead.
void Transform::SetAsLastSibling() { SetSiblingIndex(parent_ ? parent_->childCount() : 1 << 30); }

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts and "." are skipped, so "a//b" equals "a/b" and an empty path returns this
        // transform.
        if (part.empty() || part == ".") continue;
        const Transform* next = nullptr;
        for (auto* child : current->children_) {
            // The first child with the name is taken and there is no backtracking: if two children
            // are called "arm" and just the second has a "hand", "arm/hand" gives nullptr.
            if (child->gameObject().name() == part) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

Transform& Transform::root() {
    Transform* current = this;
    while (current->parent_) current = current->parent_;
    return *current;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // Starts at this transform, so it counts as its own child; SetParent relies on that to refuse
    // an object as its own parent.
    for (const Transform* current = this; current; current = current->parent_) {
        if (current == &ancestor) return true;
    }
    return false;
}

void Transform::CollectSubtree(std::vector<Transform*>& out) {
    out.push_back(this);
    for (auto* child : children_) child->CollectSubtree(out);
}

// Leaves the transform without a parent but does not add it to the scene's roots; SetParent does
// that afterwards through OnParentChanged.
void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // World values and active states are read while the old parent is still linked, since they are
    // derived through it.
    glm::vec3 worldPosition = position();
    glm::quat worldRotation = rotation();
    glm::vec3 worldScale = lossyScale();
    bool wasRoot = parent_ == nullptr;
    std::vector<Transform*> subtree;
    CollectSubtree(subtree);
    std::vector<std::pair<SceneObject*, bool>> before;
    for (auto* node : subtree) before.emplace_back(&node->gameObject(), node->gameObject().activeInHierarchy());
    DetachFromParent();
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    gameObject().OnParentChanged(wasRoot);
    Engine::Current().ApplyActivation(before);
    if (worldPositionStays) {
        setPosition(worldPosition);
        setRotation(worldRotation);
        glm::vec3 parentScale = parent ? parent->lossyScale() : glm::vec3(1.0f);
        // Solves parentScale * localScale = worldScale per axis: world scale 2 under a parent
        // scale of 4 gives 0.5. A parent axis near zero cannot be divided by, so the world value
        // is stored unchanged.
        auto safeDivide = [](float a, float b) { return std::abs(b) < 1e-8f ? a : a / b; };
        localScale_ = {safeDivide(worldScale.x, parentScale.x), safeDivide(worldScale.y, parentScale.y),
                       safeDivide(worldScale.z, parentScale.z)};
    }
}

glm::quat Transform::FromEuler(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::ToEuler(const glm::quat& q) {
    // Inverse of FromEuler (Y * X * Z): read the matrix elements of the combined rotation.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Rounding can push the element slightly past 1, for which asin would return NaN.
    float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y, z;
    // Close to 90 degrees of pitch, Y and Z turn about the same axis and cannot be told apart. The
    // turn is then given to Y alone: (90, 50, 20) comes back as (90, 30, 0), the same rotation.
    if (std::abs(sinX) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 degrees = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        if (degrees[i] < 0.0f) degrees[i] += 360.0f;
        // Adding 360 to a tiny negative angle can round to exactly 360, which this brings back to
        // 0.
        if (degrees[i] >= 360.0f) degrees[i] -= 360.0f;
    }
    return degrees;
}

glm::vec3 Transform::localEulerAngles() const { return ToEuler(localRotation_); }
void Transform::setLocalEulerAngles(const glm::vec3& degrees) { localRotation_ = FromEuler(degrees); }

// Scale acts on a point first, then rotation, then translation.
glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::localToWorldMatrix() const {
    return parent_ ? parent_->localToWorldMatrix() * localMatrix() : localMatrix();
}

glm::vec3 Transform::position() const {
    return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

void Transform::setPosition(const glm::vec3& position) {
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(position, 1.0f)) : position;
}

glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::setRotation(const glm::quat& rotation) {
    // The parent's rotation is cancelled from the left because rotation() multiplies it on that
    // side. Normalizing stops rounding errors from building up over repeated updates.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * rotation : rotation);
}

glm::vec3 Transform::eulerAngles() const { return ToEuler(rotation()); }
void Transform::setEulerAngles(const glm::vec3& degrees) { setRotation(FromEuler(degrees)); }

// A per-axis product that ignores rotation, so it is approximate when a rotated child sits under a
// non-uniformly scaled parent.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

glm::vec3 Transform::TransformPoint(const glm::vec3& point) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(point, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& point) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(point, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& direction) const { return rotation() * direction; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& direction) const {
    return glm::inverse(rotation()) * direction;
}

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    // TransformDirection applies rotation but no scale, so a local delta of (0, 0, 1) moves one
    // world unit even on a scaled object.
    setPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    glm::quat delta = FromEuler(eulerDegrees);
    if (worldSpace) {
        // Multiplying on the left turns about the world axes; multiplying on the right, below,
        // turns about the object's own axes.
        setRotation(delta * rotation());
    } else {
        setLocalRotation(localRotation_ * delta);
    }
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    glm::vec3 direction = worldPoint - position();
    if (glm::length(direction) < 1e-6f) return;
    direction = glm::normalize(direction);
    glm::vec3 up = worldUp;
    // When the view direction and the up hint are parallel, their cross product vanishes and no
    // sideways axis can be found. Looking straight down with the default Y up is such a case, so Z
    // takes its place.
    if (std::abs(glm::dot(direction, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
    // Our forward is +Z; quatLookAtLH maps +Z onto the direction.
    setRotation(glm::quatLookAtLH(direction, up));
}

void Transform::setForward(const glm::vec3& direction) {
    if (SafeNormalize(direction) == glm::vec3(0.0f)) return;
    setRotation(LookRotation(direction));
}

}  // namespace vanta
