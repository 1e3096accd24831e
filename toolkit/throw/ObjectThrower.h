#pragma once
// While the pointer is held, throws copies of `throwable` from the main camera toward the pointed
// spot every time the frame counter passes 60 (it grows by `throwRate` a frame), each with its own
// random colour. Sets the app's physics step to 0.01 s at start.
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class ObjectThrower : public vanta::Behaviour {
public:
    float throwforce = 5.0f;
    std::int32_t throwRate = 1;
    vanta::Ref<vanta::SceneObject> throwable;

    vanta::SceneObject* container() const { return oParent.get(); }
    std::int32_t frameCounter() const { return tt; }

protected:
    void Start() override;
    void Update() override;

private:
    void Throw();

    vanta::Ref<vanta::SceneObject> mainCam;
    vanta::Ref<vanta::SceneObject> oParent;
    std::int32_t tt = 0;
};
