#pragma once
// The mesh file: how a mesh travels in a bundle. vanta-pack converts imported meshes to it, so the
// device reads meshes without an importer.
//
// Layout, little-endian: "VMSH", u32 version (1); text name; u32 vertex count; u32 attribute
// count, then per attribute four u8 (attribute, format, dimension, stream); per stream (four) u32
// byte length and the bytes; u8 index format; u32 index byte length and the bytes; u32 sub-mesh
// count, then per sub-mesh four i32 (start, count, topology, base vertex); six f32 bounds (centre,
// size); u32 bind pose count and 16 f32 each; u32 bone name count and the texts; the root bone
// text. A text is a u32 length and its UTF-8 bytes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"

namespace vanta {

std::vector<std::uint8_t> EncodeMesh(const Mesh& mesh);
// Fills `mesh` (its name included); on a broken file returns false with the reason in `error`
// and leaves the mesh as it was.
bool DecodeMesh(std::span<const std::uint8_t> bytes, Mesh& mesh, std::string& error);

}  // namespace vanta
