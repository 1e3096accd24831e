#pragma once
// The built-in primitive meshes, sized as content expects them:
//   Cube      1 x 1 x 1 around the origin, 24 vertices (flat faces)
//   Sphere    radius 0.5, 24 segments around, 16 rings
//   Plane     10 x 10 in x and z facing +y, 10 x 10 cells
//   Quad      1 x 1 in x and y, facing -z (towards a camera looking along +z)
//   Cylinder  radius 0.5, height 2 along y, with caps
// Each has normals, tangents and uv channel 0.
#include <memory>
#include <optional>
#include <string_view>

#include "engine/render/Mesh.h"

namespace vanta {

enum class PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

// A new mesh of that shape; nothing for Capsule, which is not built in.
std::shared_ptr<Mesh> CreatePrimitiveMesh(PrimitiveType type);
// "Cube", "Sphere", "Plane", "Quad", "Cylinder" (any case, an ".fbx" or ".mesh" suffix allowed).
std::optional<PrimitiveType> PrimitiveFromName(std::string_view name);
// The shared built-in mesh of that name, made once per process; nothing for other names.
std::shared_ptr<Mesh> BuiltInMesh(const std::string& name);

}  // namespace vanta
