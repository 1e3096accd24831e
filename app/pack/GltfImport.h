#pragma once
// glTF 2.0 import for vanta-pack: every mesh of a .gltf or .glb file becomes an engine mesh.
//
// Per mesh: its primitives become sub-meshes in order (vertices of all primitives back to back);
// positions, normals, tangents, colours, uv sets 0 to 7, joints and weights are read (normalised
// integers too); strips, fans and loops are turned into lists. Coordinates go from glTF's
// right-handed frame to the engine's left-handed one (x mirrored, windings and tangent signs
// turned, v of uv flipped to a bottom-left origin). A mesh used by a skinned node carries the
// skin's bind poses, joint names and root joint (the skin's skeleton, else the joint no other
// joint is a parent of).
//
// The file and its buffers are read only from inside `root` (URIs that leave it are refused);
// embedded (data:) buffers work; images are not decoded (bundles carry them as textures).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"

namespace vanta::pack {

// The meshes in file order (none for a file of animations only), named after the glTF mesh (or
// "mesh<N>" when unnamed). Nothing, with
// `error` set, for a file that does not load or holds data that cannot be imported.
std::optional<std::vector<std::shared_ptr<Mesh>>> ImportGltf(const std::filesystem::path& file,
                                                             const std::filesystem::path& root, std::string& error);

}  // namespace vanta::pack
