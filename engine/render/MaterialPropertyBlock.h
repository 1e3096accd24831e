#pragma once
// Named shader properties: floats, colours, vectors and textures (with scale and offset), keyed by
// Shader::PropertyToID. PropertySheet is what a material and a per-renderer override block both
// hold; a block set on a renderer overrides the material's value of the same property.
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/scene/Object.h"

namespace vanta {

// A texture a material can sample: a Texture2D or a RenderTexture.
using TextureRef = std::shared_ptr<Object>;

struct TextureSlot {
    TextureRef texture;
    glm::vec2 scale{1.0f, 1.0f};
    glm::vec2 offset{0.0f, 0.0f};
    friend bool operator==(const TextureSlot&, const TextureSlot&) = default;
};

class PropertySheet {
public:
    void SetFloat(int id, float value) { floats_[id] = value; }
    void SetFloat(std::string_view name, float value);
    void SetColor(int id, const glm::vec4& value) { colors_[id] = value; }
    void SetColor(std::string_view name, const glm::vec4& value);
    void SetVector(int id, const glm::vec4& value) { vectors_[id] = value; }
    void SetVector(std::string_view name, const glm::vec4& value);
    void SetTexture(int id, TextureRef texture) { textures_[id].texture = std::move(texture); }
    void SetTexture(std::string_view name, TextureRef texture);
    void SetTextureScale(int id, const glm::vec2& scale) { textures_[id].scale = scale; }
    void SetTextureScale(std::string_view name, const glm::vec2& scale);
    void SetTextureOffset(int id, const glm::vec2& offset) { textures_[id].offset = offset; }
    void SetTextureOffset(std::string_view name, const glm::vec2& offset);

    // Absent values read as 0, transparent black, the zero vector, no texture (scale 1, offset 0).
    float GetFloat(int id) const { return FindFloat(id).value_or(0.0f); }
    float GetFloat(std::string_view name) const;
    glm::vec4 GetColor(int id) const { return FindColor(id).value_or(glm::vec4(0.0f)); }
    glm::vec4 GetColor(std::string_view name) const;
    glm::vec4 GetVector(int id) const { return FindVector(id).value_or(glm::vec4(0.0f)); }
    glm::vec4 GetVector(std::string_view name) const;
    TextureRef GetTexture(int id) const { return FindTexture(id).value_or(TextureSlot{}).texture; }
    TextureRef GetTexture(std::string_view name) const;
    glm::vec2 GetTextureScale(std::string_view name) const;
    glm::vec2 GetTextureOffset(std::string_view name) const;

    std::optional<float> FindFloat(int id) const;
    std::optional<glm::vec4> FindColor(int id) const;
    std::optional<glm::vec4> FindVector(int id) const;
    std::optional<TextureSlot> FindTexture(int id) const;

    bool HasFloat(std::string_view name) const;
    bool HasColor(std::string_view name) const;
    bool HasVector(std::string_view name) const;
    bool HasTexture(std::string_view name) const;
    // Any kind of value under that name.
    bool HasProperty(int id) const;
    bool HasProperty(std::string_view name) const;

    bool isEmpty() const { return floats_.empty() && colors_.empty() && vectors_.empty() && textures_.empty(); }
    void Clear();
    // Every value of `over` replaces this sheet's value of the same kind and id.
    void OverrideWith(const PropertySheet& over);

    const std::map<int, float>& floats() const { return floats_; }
    const std::map<int, glm::vec4>& colors() const { return colors_; }
    const std::map<int, glm::vec4>& vectors() const { return vectors_; }
    const std::map<int, TextureSlot>& textures() const { return textures_; }

private:
    std::map<int, float> floats_;
    std::map<int, glm::vec4> colors_;
    std::map<int, glm::vec4> vectors_;
    std::map<int, TextureSlot> textures_;
};

// Per-renderer overrides (Renderer::SetPropertyBlock copies it in).
class MaterialPropertyBlock : public PropertySheet {};

}  // namespace vanta
