#pragma once
// Settings that hold assets of the template's bundle (textures, fonts, meshes, materials), written
// in scene data as the asset's name (a list of names for a list). `type` is the bundle's kind name
// ("texture", "mesh", ...). A name the bundle does not know goes to `fallback` (built-in assets);
// without one, or when it knows nothing either, the setting stays empty.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"

namespace vanta {

template <typename A>
using AssetFallback = std::function<std::shared_ptr<A>(const std::string& name)>;

namespace detail {
template <typename A>
std::shared_ptr<A> ResolveAssetNamed(const nlohmann::json& json, const std::string& type, const AssetFallback<A>& fallback,
                                     const FieldContext& context) {
    if (json.is_null()) return nullptr;
    const auto name = json.get<std::string>();
    auto asset = std::dynamic_pointer_cast<A>(context.ResolveAsset(name, type));
    if (!asset && fallback) asset = fallback(name);
    return asset;
}
}  // namespace detail

template <typename T, typename A>
FieldInfo AssetField(std::string name, std::shared_ptr<A> T::*member, std::string type, AssetFallback<A> fallback = {}) {
    FieldInfo field;
    field.name = std::move(name);
    field.kind = "asset";
    field.get = [member](const Component& c) -> nlohmann::json {
        auto& asset = static_cast<const T&>(c).*member;
        if (!asset) return nullptr;
        return asset->name();
    };
    field.set = [member, type, fallback](Component& c, const nlohmann::json& json, const FieldContext& context) {
        static_cast<T&>(c).*member = detail::ResolveAssetNamed<A>(json, type, fallback, context);
    };
    field.copy = [member](const Component& from, Component& to, const FieldContext&) {
        static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
    };
    return field;
}

template <typename T, typename A>
FieldInfo AssetListField(std::string name, std::vector<std::shared_ptr<A>> T::*member, std::string type,
                         AssetFallback<A> fallback = {}) {
    FieldInfo field;
    field.name = std::move(name);
    field.kind = "asset list";
    field.get = [member](const Component& c) -> nlohmann::json {
        nlohmann::json out = nlohmann::json::array();
        for (auto& asset : static_cast<const T&>(c).*member) out.push_back(asset ? nlohmann::json(asset->name()) : nullptr);
        return out;
    };
    field.set = [member, type, fallback](Component& c, const nlohmann::json& json, const FieldContext& context) {
        if (!json.is_array()) throw std::invalid_argument("a list of asset names is expected");
        std::vector<std::shared_ptr<A>> assets;
        for (auto& entry : json) assets.push_back(detail::ResolveAssetNamed<A>(entry, type, fallback, context));
        static_cast<T&>(c).*member = std::move(assets);
    };
    field.copy = [member](const Component& from, Component& to, const FieldContext&) {
        static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
    };
    return field;
}

}  // namespace vanta
