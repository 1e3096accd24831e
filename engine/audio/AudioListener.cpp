/*
 * Copies the object's world position, forward and up into AudioSystem on enabling and again in
 * every LateUpdate.
 */
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioDevice.h"
#include "engine/scene/Transform.h"

namespace vanta {

void AudioListener::OnEnable() { Apply(); }

void AudioListener::LateUpdate() { Apply(); }

void AudioListener::Apply() {
    const Transform& pose = transform();
    AudioSystem::SetListenerPose(pose.position(), pose.forward(), pose.up());
}

}  // namespace vanta
