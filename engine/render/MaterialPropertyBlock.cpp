/*
 * Stores property values in four maps, one per kind, keyed by integer id. The overloads that take
 * a name turn it into an id through Shader::PropertyToID, so a name and its id reach the same
 * entry. The Find methods return an empty optional for an absent value and leave it to the caller
 * to choose what that means.
 */
#include "engine/render/MaterialPropertyBlock.h"

#include "engine/render/Shader.h"

namespace vanta {
namespace {
// Returns a copy, so the result stays valid when the map changes later; for a texture slot the
// copy also shares ownership of the texture.
template <typename Map>
auto Find(const Map& map, int id) -> std::optional<typename Map::mapped_type> {
    auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}
}  // namespace

void PropertySheet::SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
void PropertySheet::SetColor(std::string_view name, const glm::vec4& value) { SetColor(Shader::PropertyToID(name), value); }
void PropertySheet::SetVector(std::string_view name, const glm::vec4& value) {
    SetVector(Shader::PropertyToID(name), value);
}
void PropertySheet::SetTexture(std::string_view name, TextureRef texture) {
    SetTexture(Shader::PropertyToID(name), std::move(texture));
}
// Setting a scale creates the slot if there is none, with a null texture and zero offset.
void PropertySheet::SetTextureScale(std::string_view name, const glm::vec2& scale) {
    SetTextureScale(Shader::PropertyToID(name), scale);
}
void PropertySheet::SetTextureOffset(std::string_view name, const glm::vec2& offset) {
    SetTextureOffset(Shader::PropertyToID(name), offset);
}

float PropertySheet::GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
glm::vec4 PropertySheet::GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
glm::vec4 PropertySheet::GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
TextureRef PropertySheet::GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
glm::vec2 PropertySheet::GetTextureScale(std::string_view name) const {
    return FindTexture(Shader::PropertyToID(name)).value_or(TextureSlot{}).scale;
}
glm::vec2 PropertySheet::GetTextureOffset(std::string_view name) const {
    return FindTexture(Shader::PropertyToID(name)).value_or(TextureSlot{}).offset;
}

std::optional<float> PropertySheet::FindFloat(int id) const { return Find(floats_, id); }
std::optional<glm::vec4> PropertySheet::FindColor(int id) const { return Find(colors_, id); }
std::optional<glm::vec4> PropertySheet::FindVector(int id) const { return Find(vectors_, id); }
std::optional<TextureSlot> PropertySheet::FindTexture(int id) const { return Find(textures_, id); }

bool PropertySheet::HasFloat(std::string_view name) const { return floats_.contains(Shader::PropertyToID(name)); }
bool PropertySheet::HasColor(std::string_view name) const { return colors_.contains(Shader::PropertyToID(name)); }
bool PropertySheet::HasVector(std::string_view name) const { return vectors_.contains(Shader::PropertyToID(name)); }
// True for a slot that exists, even one with only a scale or offset set and no texture.
bool PropertySheet::HasTexture(std::string_view name) const { return textures_.contains(Shader::PropertyToID(name)); }
// Each kind has its own map, so one id can hold a float and a colour at once; one hit is enough.
bool PropertySheet::HasProperty(int id) const {
    return floats_.contains(id) || colors_.contains(id) || vectors_.contains(id) || textures_.contains(id);
}
bool PropertySheet::HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }

void PropertySheet::Clear() {
    floats_.clear();
    colors_.clear();
    vectors_.clear();
    textures_.clear();
}

// Values present only in this sheet stay: floats {1: 0.5, 2: 3} overridden with {2: 7} become {1:
// 0.5, 2: 7}.
void PropertySheet::OverrideWith(const PropertySheet& over) {
    for (auto& [id, v] : over.floats_) floats_[id] = v;
    for (auto& [id, v] : over.colors_) colors_[id] = v;
    for (auto& [id, v] : over.vectors_) vectors_[id] = v;
    // A texture slot is replaced whole, so its scale and offset come from the override along with
    // the texture.
    for (auto& [id, v] : over.textures_) textures_[id] = v;
}

}  // namespace vanta
