/*
 * Fills a material from JSON in two stages: everything is read into a scratch material, and only a
 * file read without error is copied to the caller's. The helpers report a wrong shape by throwing,
 * with the key in the message, and ReadMaterial turns the exception into false and an error text.
 */
#include "engine/render/MaterialFile.h"

#include <stdexcept>

namespace vanta {
namespace {

using nlohmann::json;

// A key that is absent or null gives a null pointer, which ReadMaterial treats as an empty
// section.
const json* Section(const json& root, const char* key) {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw std::runtime_error(std::string("\"") + key + "\" must be an object");
    return &*it;
}

// Components the array leaves out keep their value from fill: [1, 0.5, 0] read with fill (0, 0, 0,
// 1) gives (1, 0.5, 0, 1).
glm::vec4 Numbers(const json& value, const std::string& what, std::size_t least, glm::vec4 fill) {
    if (!value.is_array() || value.size() < least || value.size() > 4) {
        throw std::runtime_error("\"" + what + "\" needs " + std::to_string(least) + " to 4 numbers");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number()) throw std::runtime_error("\"" + what + "\" needs numbers");
        fill[static_cast<int>(i)] = value[i].get<float>();
    }
    return fill;
}

glm::vec2 Pair(const json& slot, const char* key, glm::vec2 fallback, const std::string& what) {
    auto it = slot.find(key);
    if (it == slot.end()) return fallback;
    const glm::vec4 v = Numbers(*it, what + "." + key, 2, glm::vec4(0.0f));
    return {v.x, v.y};
}

}  // namespace

bool ReadMaterial(const json& root, Material& material, const TextureLookup& textures, std::string& error,
                  std::vector<std::string>* missingTextures) {
    try {
        if (!root.is_object()) throw std::runtime_error("a material is a JSON object");
        // The JSON library's value() throws when "shader" is present but not a string, so that
        // case fails like the others.
        Material read(root.value("shader", std::string("Standard")), material.name());
        if (auto it = root.find("renderQueue"); it != root.end()) {
            if (!it->is_number_integer()) throw std::runtime_error("\"renderQueue\" must be a whole number");
            read.renderQueue = it->get<int>();
        }
        if (auto* floats = Section(root, "floats")) {
            for (auto& [name, value] : floats->items()) {
                if (!value.is_number()) throw std::runtime_error("float \"" + name + "\" is not a number");
                read.SetFloat(name, value.get<float>());
            }
        }
        if (auto* colors = Section(root, "colors")) {
            for (auto& [name, value] : colors->items()) read.SetColor(name, Numbers(value, name, 3, glm::vec4(0, 0, 0, 1)));
        }
        if (auto* vectors = Section(root, "vectors")) {
            for (auto& [name, value] : vectors->items()) read.SetVector(name, Numbers(value, name, 1, glm::vec4(0.0f)));
        }
        std::vector<std::string> missing;
        if (auto* slots = Section(root, "textures")) {
            for (auto& [name, slot] : slots->items()) {
                if (!slot.is_object()) throw std::runtime_error("texture \"" + name + "\" must be an object");
                // Scale and offset are set before the texture is looked at, so a slot that names
                // no texture still keeps them.
                read.SetTextureScale(name, Pair(slot, "scale", {1, 1}, name));
                read.SetTextureOffset(name, Pair(slot, "offset", {0, 0}, name));
                auto texture = slot.find("texture");
                if (texture == slot.end() || texture->is_null()) continue;
                if (!texture->is_string()) throw std::runtime_error("texture \"" + name + "\" names no texture");
                const auto textureName = texture->get<std::string>();
                auto found = textures ? textures(textureName) : nullptr;
                // An unfound texture is noted but does not fail the file; the null reference is
                // stored all the same.
                if (!found) missing.push_back(textureName);
                read.SetTexture(name, std::move(found));
            }
        }
        // The copy replaces the whole set of values, so properties the file leaves out are gone
        // afterwards, and without a "renderQueue" key the queue returns to -1.
        material.setShader(read.shader());
        material.CopyPropertiesFromMaterial(read);
        if (missingTextures) *missingTextures = std::move(missing);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

}  // namespace vanta
