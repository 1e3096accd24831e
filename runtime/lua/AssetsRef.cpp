/*
 * Converts the reference lists of an AssetsRef to JSON and back, and copies them between objects.
 * Scene objects and Lua components go through their own Ref codecs, plain strings are stored as
 * they are, and assets are written by name and looked up again through the field context. Both
 * directions walk kAssetFields, so they agree on keys. A null pointer is written as an empty
 * object and comes back as an empty AssetsRef, not as null.
 */
#include "runtime/lua/AssetsRef.h"

#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"

namespace vanta {

using LuaFramework::AssetsRef;
using LuaFramework::LuaComponent;

namespace {

using AssetList = std::vector<std::shared_ptr<Object>>;

// The asset lists with the type names a template's bundle lookup is asked for.
struct AssetField {
    const char* key;
    const char* type;
    AssetList AssetsRef::*member;
};
// One row per asset list. The member pointer lets a single loop serve them all, so a new list
// needs only a row here to be both written and read.
constexpr AssetField kAssetFields[] = {
    {"textures", "texture", &AssetsRef::textures},   {"materials", "material", &AssetsRef::materials},
    {"sprites", "sprite", &AssetsRef::sprites},       {"audioClips", "audio", &AssetsRef::audioClips},
    {"textAssets", "text", &AssetsRef::textAssets},   {"uobjects", "", &AssetsRef::uobjects},
};

nlohmann::json NamesOf(const AssetList& list) {
    nlohmann::json out = nlohmann::json::array();
    // A missing asset is written as null to keep the positions: [A, none, B] becomes ["A", null,
    // "B"], and FromJson puts an empty entry back in the middle.
    for (auto& asset : list) out.push_back(asset ? nlohmann::json(asset->name()) : nlohmann::json(nullptr));
    return out;
}

}  // namespace

nlohmann::json FieldCodec<std::shared_ptr<AssetsRef>>::ToJson(const std::shared_ptr<AssetsRef>& value) {
    nlohmann::json out = nlohmann::json::object();
    if (!value) return out;
    out["gameObjects"] = FieldCodec<std::vector<Ref<SceneObject>>>::ToJson(value->gameObjects);
    out["luaComps"] = FieldCodec<std::vector<Ref<LuaComponent>>>::ToJson(value->luaComps);
    out["values"] = value->values;
    for (auto& field : kAssetFields) out[field.key] = NamesOf((*value).*field.member);
    return out;
}

void FieldCodec<std::shared_ptr<AssetsRef>>::FromJson(std::shared_ptr<AssetsRef>& value, const nlohmann::json& data,
                                                      const FieldContext& context) {
    auto filled = std::make_shared<AssetsRef>();
    if (data.is_object()) {
        if (auto it = data.find("gameObjects"); it != data.end())
            FieldCodec<std::vector<Ref<SceneObject>>>::FromJson(filled->gameObjects, *it, context);
        if (auto it = data.find("luaComps"); it != data.end())
            FieldCodec<std::vector<Ref<LuaComponent>>>::FromJson(filled->luaComps, *it, context);
        if (auto it = data.find("values"); it != data.end()) filled->values = it->get<std::vector<std::string>>();
        for (auto& field : kAssetFields) {
            auto it = data.find(field.key);
            if (it == data.end() || !it->is_array()) continue;
            for (auto& name : *it) {
                ((*filled).*field.member).push_back(name.is_string() ? context.ResolveAsset(name.get<std::string>(), field.type)
                                                                   : nullptr);
            }
        }
    }
    // Assigned last, so if a conversion above throws, as get does on a wrong type, the previous
    // value stays whole.
    value = std::move(filled);
}

void FieldCodec<std::shared_ptr<AssetsRef>>::Copy(const std::shared_ptr<AssetsRef>& from, std::shared_ptr<AssetsRef>& to,
                                                  const FieldContext& context) {
    // The copy constructor duplicates the lists but shares the assets they point to. Only the two
    // Ref lists are then redone with the context.
    auto copy = std::make_shared<AssetsRef>(from ? *from : AssetsRef{});
    if (from) {
        FieldCodec<std::vector<Ref<SceneObject>>>::Copy(from->gameObjects, copy->gameObjects, context);
        FieldCodec<std::vector<Ref<LuaComponent>>>::Copy(from->luaComps, copy->luaComps, context);
    }
    to = std::move(copy);
}

}  // namespace vanta
