#pragma once
// Materials as content writes them, a small JSON file ("X.material.json" in a bundle source):
//   {"shader": "Custom/Outline", "renderQueue": 3000,
//    "floats":   {"_Thickness": 1.05},
//    "colors":   {"_Color": [1, 0.99, 0, 1]},            (r, g, b[, a = 1])
//    "vectors":  {"_Wind": [1, 0, 0, 0]},                (up to four numbers, the rest 0)
//    "textures": {"_MainTex": {"texture": "glow", "scale": [1, 1], "offset": [0, 0]}}}
// Every key is optional; the shader defaults to "Standard"; unknown keys are ignored. Textures are
// named assets of the same bundle.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/Material.h"

namespace vanta {

// Finds a texture by name; nothing when there is none.
using TextureLookup = std::function<TextureRef(const std::string& name)>;

// Fills `material` from the JSON. A value of the wrong shape fails the whole file (false, the
// reason in `error`, the material unchanged); a texture the lookup does not find is left empty
// and named in `missingTextures`.
bool ReadMaterial(const nlohmann::json& json, Material& material, const TextureLookup& textures, std::string& error,
                  std::vector<std::string>* missingTextures = nullptr);

}  // namespace vanta
