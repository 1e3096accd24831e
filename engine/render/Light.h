#pragma once
// A light. The renderer lights its lit materials with one directional light: the brightest
// enabled directional light on an active object (shining along its transform's forward), plus the
// scene's ambient light. Other light types are kept as settings only.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"

namespace vanta {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    glm::vec4 color{1.0f};
    float intensity = 1.0f;

    // Light every lit surface gets, whatever lights there are.
    static inline glm::vec4 ambientLight{0.2f, 0.2f, 0.2f, 1.0f};

    // Enabled lights on active objects, in the order they were enabled.
    static std::vector<Light*> allLights();
    ~Light() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vanta
