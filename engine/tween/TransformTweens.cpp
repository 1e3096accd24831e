/*
 * Builds tweens that read one property of a transform when they start and write it at each step.
 * The lambdas hold a bare pointer, so they depend on the link set by LinkTo, which is checked
 * before they run.
 */
#include "engine/tween/TransformTweens.h"

#include "engine/scene/Transform.h"

namespace vanta {

TweenPtr DOScale(Transform& transform, const glm::vec3& scale, float duration) {
    Transform* t = &transform;
    return LinkTo(Tween::To([t] { return t->localScale(); }, [t](const glm::vec3& s) { t->setLocalScale(s); }, scale,
                            duration),
                  transform);
}

// The angles become one quaternion here, so the tween blends whole rotations and not three
// separate angles. The starting rotation is read when the tween starts, not in this call.
TweenPtr DOLocalRotate(Transform& transform, const glm::vec3& eulerDegrees, float duration) {
    Transform* t = &transform;
    return LinkTo(Tween::To([t] { return t->localRotation(); }, [t](const glm::quat& q) { t->setLocalRotation(q); },
                            Transform::FromEuler(eulerDegrees), duration),
                  transform);
}

TweenPtr DOMove(Transform& transform, const glm::vec3& position, float duration) {
    Transform* t = &transform;
    return LinkTo(Tween::To([t] { return t->position(); }, [t](const glm::vec3& p) { t->setPosition(p); }, position,
                            duration),
                  transform);
}

TweenPtr DOLocalMove(Transform& transform, const glm::vec3& position, float duration) {
    Transform* t = &transform;
    return LinkTo(Tween::To([t] { return t->localPosition(); }, [t](const glm::vec3& p) { t->setLocalPosition(p); },
                            position, duration),
                  transform);
}

}  // namespace vanta
