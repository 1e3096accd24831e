/*
 * Writes a component's colour and surface values into its renderer's property block; Start settles
 * the colour's property name before the first write, and later field changes need another
 * RefreshMaterial call.
 */
#include "toolkit/mesh/MatInsrance_Set.h"

#include <cmath>

#include "engine/scene/SceneObject.h"

namespace MainApp {

void MatInsrance_Set::Start() {
    if (IsReplaceMode) {
        ColorPropertyName = "_ToColor";
    } else if (IsURP) {
        ColorPropertyName = "_BaseColor";
    }
    RefreshMaterial();
}

void MatInsrance_Set::RefreshMaterial() {
    if (!haveBlock_) {
        renderer_ = gameObject().GetComponent<vanta::Renderer>();
        haveBlock_ = true;
    }
    glm::vec4 drawn = color;
    if (IsHDRColor) {
        // Intensity 1 doubles the colour, 0 leaves it and -1 halves it; alpha is not scaled.
        const float gain = std::exp2(intensity);
        drawn = glm::vec4(glm::vec3(color) * gain, color.a);
    }
    // The renderer's own block is read first, so other values set on it stay.
    if (auto* renderer = renderer_.get()) renderer->GetPropertyBlock(block_);
    block_.SetColor(ColorPropertyName, drawn);
    block_.SetFloat("_Metallic", Metallic);
    block_.SetFloat("_Smoothness", Smoothness);
    if (auto* renderer = renderer_.get()) renderer->SetPropertyBlock(block_);
}

}  // namespace MainApp
