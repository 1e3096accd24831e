/*
 * Converts the animations of a glTF file into clip JSON. ReadGltfClips loads the model, works out
 * every node's parent from the child lists, and then splits each supported channel into one curve
 * per component. ReadFloats supplies a sampler's key times and values once it has checked them
 * against their buffer. The first problem ends the whole import with a reason, so a caller gets
 * all clips or none.
 */
#include "app/pack/GltfClips.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <tiny_gltf.h>

namespace vanta::pack {

namespace {

// The file's images are not needed for its animations.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) { return true; }

// `components` floats per element of an accessor, checked against its buffer.
bool ReadFloats(const tinygltf::Model& model, int index, int components, std::vector<float>& out, std::string& why) {
    // The comma operator stores the reason and then yields false, so each check fits in one
    // return.
    if (index < 0 || index >= static_cast<int>(model.accessors.size())) return why = "an accessor index is out of range", false;
    const auto& accessor = model.accessors[static_cast<std::size_t>(index)];
    // Integer data is refused rather than converted, so rotations stored as normalized shorts fail
    // here.
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return why = "only float animation data is supported", false;
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type)) != components) {
        return why = "an accessor has the wrong element type", false;
    }
    if (accessor.sparse.isSparse) return why = "sparse animation data is not supported", false;
    if (accessor.bufferView < 0 || accessor.bufferView >= static_cast<int>(model.bufferViews.size())) {
        return why = "an accessor has no buffer view", false;
    }
    const auto& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size())) return why = "a buffer view has no buffer", false;
    const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    const std::size_t element = sizeof(float) * static_cast<std::size_t>(components);
    // A stride of 0 means the elements are packed: a three-float element then advances 12 bytes.
    const std::size_t stride = view.byteStride ? view.byteStride : element;
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    // Comparing by subtraction and division avoids multiplying sizes taken from the file. In a
    // 48-byte view, packed three-float elements allow (48 - 12) / 12 = 3 steps, so at most 4
    // elements. If less than one element remains, the subtraction wraps and the last test refuses
    // it. A count of 0 is refused too, which lets the caller use the last key time unchecked.
    if (stride < element || accessor.count == 0 || view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength || (accessor.count - 1) > (view.byteLength - accessor.byteOffset - element) / stride ||
        view.byteLength - accessor.byteOffset < element) {
        return why = "an accessor reads past its buffer", false;
    }
    out.resize(accessor.count * static_cast<std::size_t>(components));
    // Copies only the element's own bytes, so interleaved data comes out packed. memcpy also copes
    // with a start that is not aligned for float.
    for (std::size_t i = 0; i < accessor.count; ++i) std::memcpy(&out[i * components], data.data() + start + i * stride, element);
    // JSON has no form for NaN or infinity, and NaN would upset the comparison of key times.
    for (float v : out) {
        if (!std::isfinite(v)) return why = "animation data holds a value that is not finite", false;
    }
    return true;
}

}  // namespace

// A file without animations gives an empty list, which is a success; no value means failure, with
// `error` set.
std::optional<std::vector<GltfClip>> ReadGltfClips(const std::filesystem::path& file, std::string& error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    // The extension alone picks the loader, and anything but these two spellings is read as JSON
    // text.
    const bool binary = file.extension() == ".glb" || file.extension() == ".GLB";
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, file.string())
                               : loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
    auto fail = [&](const std::string& why) -> std::optional<std::vector<GltfClip>> {
        error = "\"" + file.string() + "\" is not a readable glTF file: " + why;
        return std::nullopt;
    };
    if (!loaded) return fail(err.empty() ? "it cannot be parsed" : err);

    // Node name paths from the scene's roots (every parentless node when there is no scene).
    std::vector<int> parent(model.nodes.size(), -1);
    // glTF stores children only, so the table is filled backwards: node 0 with children 1 and 2
    // gives parents -1, 0, 0.
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        for (int child : model.nodes[n].children) {
            // A node claimed twice would have two paths, so it is refused. A ring of nodes still
            // gets past this test, and pathOf allows for that.
            if (child < 0 || child >= static_cast<int>(model.nodes.size()) || parent[static_cast<std::size_t>(child)] != -1) {
                return fail("its node tree is malformed");
            }
            parent[static_cast<std::size_t>(child)] = static_cast<int>(n);
        }
    }
    // Climbs from the node to its root and puts each name in front: "Hand", "Arm/Hand",
    // "Root/Arm/Hand". A nameless node 4 appears as "Node4".
    auto pathOf = [&](int node) {
        std::string path;
        // The depth limit ends the climb when the parents form a ring.
        for (std::size_t depth = 0; node >= 0 && depth <= model.nodes.size(); ++depth) {
            const auto& n = model.nodes[static_cast<std::size_t>(node)];
            const std::string name = n.name.empty() ? "Node" + std::to_string(node) : n.name;
            path = path.empty() ? name : name + "/" + path;
            node = parent[static_cast<std::size_t>(node)];
        }
        return path;
    };

    std::vector<GltfClip> clips;
    for (std::size_t a = 0; a < model.animations.size(); ++a) {
        const auto& animation = model.animations[a];
        GltfClip out;
        out.name = animation.name.empty() ? "Animation" + std::to_string(a) : animation.name;
        nlohmann::json curves = nlohmann::json::array();
        // Becomes the latest key time of the converted channels, which need not end together. It
        // stays 0 when no channel is converted.
        float length = 0;
        for (const auto& channel : animation.channels) {
            const std::string& target = channel.target_path;
            const char* property;
            int components;
            // The component count goes with the property: ReadFloats refuses an output accessor of
            // another width, such as a rotation without four components.
            if (target == "translation") property = "localPosition", components = 3;
            else if (target == "scale") property = "localScale", components = 3;
            else if (target == "rotation") property = "localRotation", components = 4;
            else continue;  // morph weights
            // Both indices come from the file and are used as subscripts below.
            if (channel.target_node < 0 || channel.target_node >= static_cast<int>(model.nodes.size())) return fail("a channel targets no node");
            if (channel.sampler < 0 || channel.sampler >= static_cast<int>(animation.samplers.size())) return fail("a channel has no sampler");
            const auto& sampler = animation.samplers[static_cast<std::size_t>(channel.sampler)];
            std::vector<float> times, values;
            std::string why;
            if (!ReadFloats(model, sampler.input, 1, times, why) || !ReadFloats(model, sampler.output, components, values, why)) return fail(why);
            const bool cubic = sampler.interpolation == "CUBICSPLINE";
            const bool step = sampler.interpolation == "STEP";
            const std::size_t perKey = cubic ? 3 : 1;  // in-tangent, value, out-tangent
            // Five keys of a translation need 5 * 1 * 3 = 15 floats, or 5 * 3 * 3 = 45 with cubic
            // tangents.
            if (values.size() != times.size() * perKey * static_cast<std::size_t>(components)) return fail("a sampler's input and output counts differ");
            for (std::size_t k = 1; k < times.size(); ++k) {
                // Equal times are refused as well, since the slopes below divide by the difference
                // of neighbouring times.
                if (!(times[k] > times[k - 1])) return fail("key times must rise");
            }
            length = std::max(length, times.back());
            const char* axes = "xyzw";
            // Curves hold single numbers, so a translation becomes localPosition.x, .y and .z, all
            // with the same key times.
            for (int c = 0; c < components; ++c) {
                // Values are laid out by key, then slot, then component. For a cubic translation,
                // the y value of key 2 is at (2 * 3 + 1) * 3 + 1 = 22.
                auto valueAt = [&](std::size_t k, std::size_t slot) { return values[(k * perKey + slot) * components + static_cast<std::size_t>(c)]; };
                nlohmann::json keys = nlohmann::json::array();
                const std::size_t n = times.size();
                for (std::size_t k = 0; k < n; ++k) {
                    const float v = valueAt(k, cubic ? 1 : 0);
                    float in = 0, outTangent = 0;
                    if (cubic) {
                        in = valueAt(k, 0);
                        outTangent = valueAt(k, 2);
                    } else if (step) {
                        // An infinite slope marks the hold until the next key; it is replaced
                        // below before it reaches the JSON.
                        outTangent = std::numeric_limits<float>::infinity();
                    } else {
                        // Both ends of a segment get its slope: from 1 at 0 s to 3 at 0.5 s that
                        // is 2 / 0.5 = 4. The first key's in-tangent and the last key's
                        // out-tangent have no segment and stay 0.
                        if (k > 0) in = (v - valueAt(k - 1, 0)) / (times[k] - times[k - 1]);
                        if (k + 1 < n) outTangent = (valueAt(k + 1, 0) - v) / (times[k + 1] - times[k]);
                    }
                    // JSON has no infinity: the curve reads the largest float as a step.
                    if (std::isinf(outTangent)) outTangent = std::numeric_limits<float>::max();
                    // The order is time, value, in-tangent, out-tangent; four plain numbers make a
                    // JSON array.
                    keys.push_back({times[k], v, in, outTangent});
                }
                // Every inner pair starts with a string, so the JSON library builds an object here
                // and not an array.
                curves.push_back({{"path", pathOf(channel.target_node)},
                                  {"property", std::string(property) + "." + axes[c]},
                                  {"keys", std::move(keys)}});
            }
        }
        // glTF has no loop setting for an animation, so each clip gets the same wrap mode.
        out.clip = {{"name", out.name}, {"length", length}, {"wrapMode", "Once"}, {"curves", std::move(curves)}};
        clips.push_back(std::move(out));
    }
    return clips;
}

}  // namespace vanta::pack
