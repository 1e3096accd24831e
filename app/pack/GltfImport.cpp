/*
 * Builds engine meshes from a glTF file, mirrored along x and with the v texture coordinate
 * flipped. ImportGltf loads the model through callbacks that refuse to read outside a given root,
 * has BuildMesh merge each mesh's primitives into one vertex set, and then has AttachSkin add bone
 * data to the finished meshes. Array data is reached through Locate, whose Span points into the
 * loaded model and must not outlive it. The helpers throw on bad data; ImportGltf catches that and
 * returns the text instead of a partial list.
 */
#include "app/pack/GltfImport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include <tiny_gltf.h>

namespace vanta::pack {
namespace {

namespace fs = std::filesystem;

// --- Reading files only from inside the source folder ----------------------------------------------

struct Confinement {
    // Inside compares canonical paths with this by their parts, so a root still holding a symbolic
    // link would match nothing.
    fs::path root;  // canonical
};

// Links and ".." are resolved before comparing. With root "/src", the file "/src/a/../../etc/x"
// becomes "/etc/x", whose relative path "../etc/x" is refused.
bool Inside(const fs::path& file, const Confinement& confinement) {
    std::error_code code;
    const fs::path canonical = fs::weakly_canonical(file, code);
    // A path that cannot be resolved counts as outside.
    if (code) return false;
    const auto relative = canonical.lexically_relative(confinement.root);
    // The relative path is empty when the two have no common root, as with different drives on
    // Windows.
    if (relative.empty() || relative.is_absolute()) return false;
    // Comparing parts tells "/src2" from "/src", which a test for a common text prefix would not.
    for (const auto& part : relative) {
        if (part == "..") return false;
    }
    return true;
}

// Existence is answered truthfully; reading is what the confinement refuses, with a clear reason.
bool ConfinedExists(const std::string& path, void*) {
    std::error_code code;
    return fs::is_regular_file(path, code);
}

// No expansion: a URI names a file, nothing else (the library's default would expand "~" and
// environment variables).
std::string LiteralPath(const std::string& path, void*) { return path; }

// The loader calls this for the files it reads; `user` is the Confinement that ImportGltf
// registered. Messages are appended, each with a line end, because the loader gathers them in one
// string.
bool ConfinedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!Inside(path, *static_cast<Confinement*>(user))) {
        if (err) *err += "\"" + path + "\" lies outside the source folder\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (err) *err += "cannot read \"" + path + "\"\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Fills the write slot of the callback table; an import has nothing to write.
bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Images stay encoded: bundles carry them as texture assets of their own.
bool KeepImageEncoded(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                      void*) {
    // Returning false would make the loader report the image as failed.
    return true;
}

// --- Accessors -------------------------------------------------------------------------------------

struct Span {
    // First element, inside a buffer the model owns.
    const unsigned char* data;
    // Bytes from one element to the next, more than the element's size when attributes are
    // interleaved.
    std::size_t stride;
    std::size_t count;
    int components;
    int componentType;
    // Integers then stand for fractions, 0 to 1 when unsigned and -1 to 1 when signed.
    bool normalized;
};

// Follows accessor, buffer view and buffer, checking every index before it is used. `what` opens
// each message, so the caller's wording tells the user which data is at fault.
Span Locate(const tinygltf::Model& model, int index, const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
        throw std::runtime_error(what + " names no accessor");
    }
    const auto& accessor = model.accessors[static_cast<std::size_t>(index)];
    if (accessor.sparse.isSparse) throw std::runtime_error(what + " uses a sparse accessor, which is not supported");
    if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
        throw std::runtime_error(what + " has no buffer view");
    }
    const auto& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
        throw std::runtime_error(what + " has no buffer");
    }
    const auto& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    // Uses the view's stride, or the packed size when the view sets none; a layout the library
    // cannot work out gives no positive value.
    const int stride = accessor.ByteStride(view);
    if (components <= 0 || componentSize <= 0 || stride <= 0) throw std::runtime_error(what + " has an unknown layout");
    const std::size_t element = static_cast<std::size_t>(components) * static_cast<std::size_t>(componentSize);
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    const std::size_t count = accessor.count;
    // An empty accessor has no last element, and count - 1 would wrap.
    if (count > 0) {
        // The last element needs its own bytes but not a full stride: 3 elements of 12 bytes at
        // stride 32 end 32 * 2 + 12 = 76 bytes after the start.
        const std::size_t end = start + static_cast<std::size_t>(stride) * (count - 1) + element;
        // The data must end within its view as well as the buffer, or it would run into a
        // neighbouring view.
        if (end > buffer.data.size() || end > view.byteOffset + view.byteLength) {
            throw std::runtime_error(what + " reads past its buffer");
        }
    }
    return {buffer.data.data() + start, static_cast<std::size_t>(stride), count, components, accessor.componentType,
            accessor.normalized};
}

// Copies the bytes because an address inside the buffer may not be aligned for T, and reading
// through a cast pointer would then be undefined.
template <typename T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Gives component `c` of element `i` as a float, whatever the stored type. Callers keep `i` below
// the count and `c` below the component count, as neither is checked here.
float Component(const Span& s, std::size_t i, int c) {
    const unsigned char* p = s.data + i * s.stride;
    switch (s.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return Load<float>(p + c * 4);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
            const float v = Load<std::uint8_t>(p + c);
            // A normalized byte of 51 becomes 51 / 255 = 0.2; without the flag it stays 51.
            return s.normalized ? v / 255.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const float v = Load<std::int8_t>(p + c);
            // The signed range has one more negative step: -128 / 127 is slightly below -1 and is
            // clamped.
            return s.normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            const float v = Load<std::uint16_t>(p + c * 2);
            return s.normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            const float v = Load<std::int16_t>(p + c * 2);
            return s.normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        // A float holds whole numbers exactly only up to 16777216. ReadIndices reads its integers
        // directly and so keeps larger ones exact.
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<float>(Load<std::uint32_t>(p + c * 4));
        default: throw std::runtime_error("an accessor has a component type meshes do not use");
    }
}

// Components the file lacks keep the value from `fill`, so an RGB colour read with a fill of 1
// gets alpha 1.
std::vector<glm::vec4> ReadVectors(const tinygltf::Model& model, int index, const std::string& what, glm::vec4 fill) {
    const Span s = Locate(model, index, what);
    // A vec4 has room for four components; larger matrix types would write past it.
    if (s.components > 4) throw std::runtime_error(what + " is not a vector");
    std::vector<glm::vec4> out(s.count, fill);
    for (std::size_t i = 0; i < s.count; ++i) {
        for (int c = 0; c < s.components; ++c) out[i][c] = Component(s, i, c);
    }
    return out;
}

// Widens the three unsigned index types to 32 bits. The values are not compared with a vertex
// count here; BuildMesh does that.
std::vector<std::uint32_t> ReadIndices(const tinygltf::Model& model, int index) {
    const Span s = Locate(model, index, "an index list");
    if (s.components != 1) throw std::runtime_error("an index list is not scalar");
    std::vector<std::uint32_t> out(s.count);
    for (std::size_t i = 0; i < s.count; ++i) {
        const unsigned char* p = s.data + i * s.stride;
        switch (s.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = Load<std::uint8_t>(p); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = Load<std::uint16_t>(p); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: out[i] = Load<std::uint32_t>(p); break;
            default: throw std::runtime_error("indices must be unsigned integers");
        }
    }
    return out;
}

// --- Frames ------------------------------------------------------------------------------------------

glm::mat4 Mirrored(const glm::mat4& m) {
    // The matrix negates x and is its own inverse, so putting it on both sides expresses the same
    // transform in the mirrored frame. A translation of (2, 3, 4) becomes (-2, 3, 4).
    const glm::mat4 flip(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
    return flip * m * flip;
}

// One glTF primitive after ToList, which becomes one submesh.
struct Primitive {
    std::vector<std::uint32_t> indices;  // into the merged vertices
    MeshTopology topology;
};

// glTF's strips, fans and loops as plain lists, each triangle wound for the mirrored frame.
Primitive ToList(int mode, const std::vector<std::uint32_t>& local, std::uint32_t base) {
    // `base` is where the primitive's vertices start in the merged arrays, so it is added to every
    // index.
    Primitive out{{}, MeshTopology::Triangles};
    // With base 100, the corners 0, 1, 2 come out as 100, 102, 101.
    auto tri = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Mirroring x turns the winding; swapping two corners turns it back.
        out.indices.insert(out.indices.end(), {base + a, base + c, base + b});
    };
    const std::size_t n = local.size();
    switch (mode) {
        case TINYGLTF_MODE_TRIANGLES:
            // The loop takes three entries at a time and would read past the end of a list with a
            // remainder.
            if (n % 3) throw std::runtime_error("a triangle list whose length is not a multiple of 3");
            for (std::size_t i = 0; i < n; i += 3) tri(local[i], local[i + 1], local[i + 2]);
            break;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            // Every second triangle of a strip runs the other way round, so its first two corners
            // are swapped: 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3) before mirroring. Writing i +
            // 2 < n avoids the wrap that n - 2 would have on short lists.
            for (std::size_t i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0) tri(local[i], local[i + 1], local[i + 2]);
                else tri(local[i + 1], local[i], local[i + 2]);
            }
            break;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            // All triangles share the first corner: five entries give (0, 1, 2), (0, 2, 3) and (0,
            // 3, 4).
            for (std::size_t i = 1; i + 1 < n; ++i) tri(local[0], local[i], local[i + 1]);
            break;
        case TINYGLTF_MODE_LINE:
        case TINYGLTF_MODE_LINE_LOOP:
            out.topology = MeshTopology::Lines;
            if (mode == TINYGLTF_MODE_LINE) {
                if (n % 2) throw std::runtime_error("a line list whose length is odd");
                for (auto i : local) out.indices.push_back(base + i);
            } else {
                // The remainder joins the last point to the first: three points give 0-1, 1-2 and
                // 2-0.
                for (std::size_t i = 0; i < n; ++i) out.indices.insert(out.indices.end(), {base + local[i], base + local[(i + 1) % n]});
            }
            break;
        case TINYGLTF_MODE_LINE_STRIP:
            out.topology = MeshTopology::LineStrip;
            for (auto i : local) out.indices.push_back(base + i);
            break;
        case TINYGLTF_MODE_POINTS:
            out.topology = MeshTopology::Points;
            for (auto i : local) out.indices.push_back(base + i);
            break;
        default: throw std::runtime_error("a primitive of unknown mode " + std::to_string(mode));
    }
    return out;
}

// Works in two passes: the first finds which attributes occur in any primitive, the second appends
// every primitive's vertices. An attribute used by one primitive is filled in for the others, so
// each array that is set has one entry per position.
std::shared_ptr<Mesh> BuildMesh(const tinygltf::Model& model, const tinygltf::Mesh& source, const std::string& name) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tangents, colors, joints, weights;
    std::array<std::vector<glm::vec2>, kMaxUvChannels> uvs;
    bool hasNormals = false, hasTangents = false, hasColors = false, hasSkin = false;
    std::array<bool, kMaxUvChannels> hasUv{};
    // Which attributes the primitives carry, so a primitive without one is filled in.
    for (const auto& primitive : source.primitives) {
        hasNormals |= primitive.attributes.count("NORMAL") > 0;
        hasTangents |= primitive.attributes.count("TANGENT") > 0;
        hasColors |= primitive.attributes.count("COLOR_0") > 0;
        // Joints and weights mean nothing without each other, so one primitive must carry both.
        hasSkin |= primitive.attributes.count("JOINTS_0") > 0 && primitive.attributes.count("WEIGHTS_0") > 0;
        for (int c = 0; c < kMaxUvChannels; ++c) {
            hasUv[static_cast<std::size_t>(c)] |= primitive.attributes.count("TEXCOORD_" + std::to_string(c)) > 0;
        }
    }
    std::vector<Primitive> parts;
    for (std::size_t p = 0; p < source.primitives.size(); ++p) {
        const auto& primitive = source.primitives[p];
        const std::string where = "mesh \"" + name + "\" primitive " + std::to_string(p);
        auto attribute = [&](const char* key) {
            auto it = primitive.attributes.find(key);
            return it == primitive.attributes.end() ? -1 : it->second;
        };
        // The position count sets the length required of the other attributes.
        if (attribute("POSITION") < 0) throw std::runtime_error(where + " has no positions");
        const auto local = ReadVectors(model, attribute("POSITION"), where + " positions", glm::vec4(0));
        const std::size_t count = local.size();
        // Taken before this primitive's positions are appended, so it is the index of its first
        // vertex.
        const auto base = static_cast<std::uint32_t>(positions.size());
        // Returns exactly `count` values, either from the file or all `fill`. A different length
        // is refused because it would shift the data of later primitives.
        auto read = [&](const char* key, glm::vec4 fill) -> std::vector<glm::vec4> {
            const int index = attribute(key);
            if (index < 0) return std::vector<glm::vec4>(count, fill);
            auto values = ReadVectors(model, index, where + " " + key, fill);
            if (values.size() != count) throw std::runtime_error(where + " " + key + " does not match its positions");
            return values;
        };
        // glTF is right-handed, and negating x makes the frame left-handed. Normals, tangents,
        // winding and bind poses have to follow the same mirroring.
        for (auto& v : local) positions.emplace_back(-v.x, v.y, v.z);
        if (hasNormals) {
            for (auto& n : read("NORMAL", glm::vec4(0))) normals.emplace_back(-n.x, n.y, n.z);
        }
        if (hasTangents) {
            // w is the sign used to derive the bitangent from a cross product; mirroring reverses
            // that product, so the sign flips too.
            for (auto& t : read("TANGENT", glm::vec4(0, 0, 0, 1))) tangents.emplace_back(-t.x, t.y, t.z, -t.w);
        }
        if (hasColors) {
            // Vertices without a colour become opaque white, which changes nothing when multiplied
            // in.
            for (auto& c : read("COLOR_0", glm::vec4(1))) colors.push_back(c);
        }
        for (int c = 0; c < kMaxUvChannels; ++c) {
            if (!hasUv[static_cast<std::size_t>(c)]) continue;
            const std::string key = "TEXCOORD_" + std::to_string(c);
            // glTF puts v = 0 at the top of the image; 0.25 becomes 0.75.
            for (auto& uv : read(key.c_str(), glm::vec4(0))) uvs[static_cast<std::size_t>(c)].emplace_back(uv.x, 1.0f - uv.y);
        }
        if (hasSkin) {
            // These number the entries of the skin's joint list, not nodes. AttachSkin keeps its
            // bone names in that same order.
            for (auto& j : read("JOINTS_0", glm::vec4(0))) joints.push_back(j);
            for (auto& w : read("WEIGHTS_0", glm::vec4(0))) weights.push_back(w);
        }
        std::vector<std::uint32_t> indices;
        if (primitive.indices >= 0) {
            indices = ReadIndices(model, primitive.indices);
            for (auto i : indices) {
                // Checked against this primitive's own count before the base is added; later, a
                // wrong index could land on another primitive's vertex unnoticed.
                if (i >= count) throw std::runtime_error(where + " has an index past its vertices");
            }
        } else {
            // Without an index list the vertices are used in file order.
            for (std::uint32_t i = 0; i < count; ++i) indices.push_back(i);
        }
        parts.push_back(ToList(primitive.mode, indices, base));
    }

    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(positions);
    if (hasNormals) mesh->SetNormals(normals);
    if (hasTangents) mesh->SetTangents(tangents);
    if (hasColors) mesh->SetColors(colors);
    for (int c = 0; c < kMaxUvChannels; ++c) {
        if (hasUv[static_cast<std::size_t>(c)]) mesh->SetUVs(c, uvs[static_cast<std::size_t>(c)]);
    }
    if (hasSkin) {
        mesh->SetBoneIndices(joints);
        mesh->SetBoneWeights(weights);
    }
    // Submesh s is primitive s, so the file's order is kept. The mesh takes signed indices, hence
    // the copy.
    for (std::size_t s = 0; s < parts.size(); ++s) {
        const std::vector<int> indices(parts[s].indices.begin(), parts[s].indices.end());
        mesh->SetIndices(indices, parts[s].topology, static_cast<int>(s));
    }
    mesh->RecalculateBounds();
    return mesh;
}

// Adds bone names, bind poses and the root bone to a mesh. Names and poses are appended, so it
// must run once per mesh; ImportGltf sees to that.
void AttachSkin(const tinygltf::Model& model, const tinygltf::Skin& skin, Mesh& mesh) {
    // Joints are tied to the mesh by name, so a nameless node 7 is given "joint7".
    auto nodeName = [&](int node) {
        const auto& name = model.nodes[static_cast<std::size_t>(node)].name;
        return name.empty() ? "joint" + std::to_string(node) : name;
    };
    std::set<int> joints;
    for (int joint : skin.joints) {
        // Checked here because nodeName and the root search below use the joint as a subscript.
        if (joint < 0 || static_cast<std::size_t>(joint) >= model.nodes.size()) throw std::runtime_error("a skin names no node");
        joints.insert(joint);
        mesh.boneNames.push_back(nodeName(joint));
    }
    if (skin.inverseBindMatrices >= 0) {
        const Span s = Locate(model, skin.inverseBindMatrices, "the skin's bind poses");
        // A 4x4 matrix has 16 components, and the poses are matched to joints by position, so the
        // counts must agree.
        if (s.components != 16 || s.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || s.count != skin.joints.size()) {
            throw std::runtime_error("the skin's bind poses are not one float matrix per joint");
        }
        for (std::size_t i = 0; i < s.count; ++i) {
            glm::mat4 m;
            // Both glTF and glm store columns first: component 13 goes to m[3][1], the y
            // translation.
            for (int c = 0; c < 16; ++c) m[c / 4][c % 4] = Component(s, i, c);
            // The vertices were mirrored, so their bind poses must be as well.
            mesh.bindposes.push_back(Mirrored(m));
        }
    } else {
        // glTF defines missing matrices as identity, which mirroring leaves unchanged.
        mesh.bindposes.assign(skin.joints.size(), glm::mat4(1.0f));
    }
    // The skeleton node is optional. Without a usable one, the root is the first joint that is no
    // other joint's child: for a chain 4, 5, 6 the children are 5 and 6, which leaves 4.
    int root = skin.skeleton;
    if (root < 0 || static_cast<std::size_t>(root) >= model.nodes.size()) {
        std::set<int> children;
        for (int joint : skin.joints) {
            for (int child : model.nodes[static_cast<std::size_t>(joint)].children) children.insert(child);
        }
        root = -1;
        for (int joint : skin.joints) {
            if (!children.count(joint)) {
                root = joint;
                break;
            }
        }
    }
    // If every joint is some joint's child, no root is found and the name is left alone.
    if (root >= 0) mesh.rootBoneName = nodeName(root);
}

}  // namespace

// Returns the meshes in file order; a file without meshes gives an empty list, not a failure.
std::optional<std::vector<std::shared_ptr<Mesh>>> ImportGltf(const fs::path& file, const fs::path& root,
                                                             std::string& error) {
    std::error_code code;
    // The loader keeps a pointer to this object, so it has to stay alive while loading.
    Confinement confinement{fs::weakly_canonical(root, code)};
    if (code) {
        error = "cannot resolve \"" + root.string() + "\"";
        return std::nullopt;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&KeepImageEncoded, nullptr);
    loader.SetFsCallbacks(tinygltf::FsCallbacks{&ConfinedExists, &LiteralPath, &ConfinedRead, &NoWrite, &confinement});
    tinygltf::Model model;
    std::string errors, warnings;
    const bool binary = file.extension() == ".glb" || file.extension() == ".GLB";
    // The main file is tested first, and the && keeps the loader from opening one outside the
    // root. `errors` is then empty and the message gives no further reason.
    const bool loaded = Inside(file, confinement) &&
                        (binary ? loader.LoadBinaryFromFile(&model, &errors, &warnings, file.string())
                                : loader.LoadASCIIFromFile(&model, &errors, &warnings, file.string()));
    if (!loaded) {
        while (!errors.empty() && errors.back() == '\n') errors.pop_back();
        error = "\"" + file.string() + "\" is not a glTF file that loads" + (errors.empty() ? "" : ": " + errors);
        return std::nullopt;
    }
    // Exceptions from the helpers stop here; callers see them as error text.
    try {
        std::vector<std::shared_ptr<Mesh>> meshes;
        for (std::size_t m = 0; m < model.meshes.size(); ++m) {
            const auto& source = model.meshes[m];
            meshes.push_back(BuildMesh(model, source, source.name.empty() ? "mesh" + std::to_string(m) : source.name));
        }
        // The first skinned node that shows a mesh gives it its skin.
        std::set<int> skinned;
        // Runs after all meshes exist because nodes refer to them by index, in any order. When
        // several nodes show one mesh with different skins, the first in node order counts.
        for (const auto& node : model.nodes) {
            if (node.mesh < 0 || node.skin < 0 || skinned.count(node.mesh)) continue;
            // Negative values were passed over above, so only the upper ends are left to test.
            if (static_cast<std::size_t>(node.mesh) >= meshes.size() || static_cast<std::size_t>(node.skin) >= model.skins.size()) {
                throw std::runtime_error("a node names a mesh or skin that does not exist");
            }
            AttachSkin(model, model.skins[static_cast<std::size_t>(node.skin)], *meshes[static_cast<std::size_t>(node.mesh)]);
            skinned.insert(node.mesh);
        }
        return meshes;
    } catch (const std::exception& failure) {
        error = "\"" + file.string() + "\": " + failure.what();
        return std::nullopt;
    }
}

}  // namespace vanta::pack
