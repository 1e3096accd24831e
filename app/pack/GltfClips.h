#pragma once
// Animation clips from glTF 2.0 files (.gltf or .glb), as the clip JSON bundles carry.
//
// Each animation of the file becomes one clip, named after the animation (or "Animation<i>" when
// it has none) and found in the bundle as "<file path without extension>/<clip name>". A channel's
// curve path is the node's name path from the scene's root nodes down ("Root/Arm/Hand"), so the
// clip animates an object holding the model's root nodes as children. Translation, scale and
// rotation channels become localPosition, localScale and localRotation curves; LINEAR keys get
// the segment slopes as tangents, STEP keys hold, CUBICSPLINE keys keep the file's tangents.
// Morph weights are not carried. A file whose data cannot be read fails with the reason.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vanta::pack {

struct GltfClip {
    std::string name;  // the clip's own name
    nlohmann::json clip;
};

std::optional<std::vector<GltfClip>> ReadGltfClips(const std::filesystem::path& file, std::string& error);

}  // namespace vanta::pack
