#pragma once
// Object references a scene hands to a script component's Lua "Awake". Scene data writes it as
//   {"gameObjects": ["Root/Child"], "luaComps": ["Root/Panel"], "values": ["a"],
//    "textures": ["bg"], "sprites": [...], "audioClips": [...], "textAssets": [...],
//    "materials": [...], "uobjects": [...]}
// where objects are paths inside the template and assets are names in the template's bundle.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"

namespace vanta {
class SceneObject;
}

namespace LuaFramework {

class LuaComponent;

class AssetsRef {
public:
    std::vector<vanta::Ref<LuaComponent>> luaComps;
    std::vector<vanta::Ref<vanta::SceneObject>> gameObjects;
    std::vector<std::shared_ptr<vanta::Object>> textures;
    std::vector<std::shared_ptr<vanta::Object>> materials;
    std::vector<std::shared_ptr<vanta::Object>> sprites;
    std::vector<std::shared_ptr<vanta::Object>> audioClips;
    std::vector<std::shared_ptr<vanta::Object>> textAssets;
    std::vector<std::string> values;
    std::vector<std::shared_ptr<vanta::Object>> uobjects;
};

}  // namespace LuaFramework

namespace vanta {

// A component's AssetsRef is shared with Lua, so it is held by pointer; copies are deep.
template <>
struct FieldCodec<std::shared_ptr<LuaFramework::AssetsRef>> {
    static constexpr const char* kind = "assetsRef";
    static nlohmann::json ToJson(const std::shared_ptr<LuaFramework::AssetsRef>& value);
    static void FromJson(std::shared_ptr<LuaFramework::AssetsRef>& value, const nlohmann::json& json,
                         const FieldContext& context);
    static void Copy(const std::shared_ptr<LuaFramework::AssetsRef>& from, std::shared_ptr<LuaFramework::AssetsRef>& to,
                     const FieldContext& context);
};

}  // namespace vanta
