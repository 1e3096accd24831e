#pragma once
// Colour, metallic and smoothness of one renderer, through a property block of its own, so that
// objects sharing a material can differ.
//
// Property names: "_Color" until the component starts; from Start on "_ToColor" in replace mode,
// else "_BaseColor" (the render pipeline's name, while IsURP). RefreshMaterial() takes the block
// and the renderer on first use and writes the colour (with IsHDRColor its red, green and blue
// times 2^intensity), "_Metallic" and "_Smoothness".
#include <glm/glm.hpp>
#include <string>

#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"

namespace MainApp {

class MatInsrance_Set : public vanta::Behaviour {
public:
    std::string ColorPropertyName = "_Color";
    static inline bool IsURP = true;
    bool IsHDRColor = false;
    float intensity = 1;
    bool IsReplaceMode = false;
    glm::vec4 color{1, 1, 1, 1};
    float Metallic = 0;
    float Smoothness = 0.5f;

    void RefreshMaterial();

protected:
    void Start() override;

private:
    bool haveBlock_ = false;
    vanta::MaterialPropertyBlock block_;
    vanta::Ref<vanta::Renderer> renderer_;
};

}  // namespace MainApp
