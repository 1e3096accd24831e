#pragma once
// Where positioned sounds are heard from: the object this sits on (usually the main camera). Its
// world pose is handed to the audio output after each frame's updates, so a sound played at the
// camera's position is heard at full volume. With several listeners the last one updated wins.
#include "engine/scene/Component.h"

namespace vanta {

class AudioListener : public Behaviour {
protected:
    void OnEnable() override;
    void LateUpdate() override;

private:
    void Apply();
};

}  // namespace vanta
