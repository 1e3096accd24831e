/*
 * Starts, stops and rewinds an animation player along with its object, and lets animation events
 * end or destroy that object.
 */
#include "toolkit/anim/AnimationController.h"

#include "engine/scene/SceneObject.h"

namespace toolkit {

void AnimationController::CompleteTool() {
    // Deactivation comes first, so onDisable listeners find the object already switched off.
    if (completeDiable) gameObject().SetActive(false);
    onDisable.Raise();
}

void AnimationController::SetNormalizeTime(const std::string& stateName, float time) {
    if (!m_animation) return;
    if (auto* state = m_animation->GetState(stateName)) state->setNormalizedTime(time);
}

float AnimationController::GetTime(const std::string& name) {
    if (!m_animation) return 0.0f;
    auto* state = m_animation->GetState(name);
    return state ? state->time : 0.0f;
}

void AnimationController::OnEnable() {
    if (!playOnEnable || !m_animation) return;
    // Rewinds the named state, whereas Play starts the default clip; a clean restart needs both to
    // be the same clip.
    SetNormalizeTime(AnimationStateName, 0.0f);
    m_animation->Play();
}

void AnimationController::OnDisable() {
    if (!m_animation) return;
    m_animation->Stop();
    SetNormalizeTime(AnimationStateName, 0.0f);
}

void DestroyAnimCallback::AnimationCallback_Destroy() { vanta::Destroy(&gameObject()); }

}  // namespace toolkit
