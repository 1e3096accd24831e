#pragma once
// A material: the name of the shader that draws it and the values of its properties. Materials are
// shared between renderers; Renderer::material() gives one renderer a copy of its own, and a
// MaterialPropertyBlock on a renderer overrides values without a copy.
#include <memory>
#include <string>

#include "engine/render/MaterialPropertyBlock.h"
#include "engine/scene/Object.h"

namespace vanta {

class Material : public Object, public PropertySheet {
public:
    explicit Material(std::string shaderName = "Standard", std::string name = {})
        : name_(std::move(name)), shader_(std::move(shaderName)) {}
    // A copy with its own identity: same name, shader and values.
    Material(const Material& source);
    ~Material() override;

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& shader() const { return shader_; }
    void setShader(std::string shaderName) { shader_ = std::move(shaderName); }
    int renderQueue = -1;  // -1: the shader's own

    // "_Color" and "_MainTex", as shaders commonly name them.
    glm::vec4 color() const { return GetColor("_Color"); }
    void setColor(const glm::vec4& value) { SetColor("_Color", value); }
    TextureRef mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(TextureRef texture) { SetTexture("_MainTex", std::move(texture)); }

    // Takes every value of the other material (and keeps this one's name and shader).
    void CopyPropertiesFromMaterial(const Material& other);

private:
    std::string name_;
    std::string shader_;
};

}  // namespace vanta
