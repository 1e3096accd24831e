#pragma once
// A component setting that holds an asset (a sprite, a text, a clip ...), written in scene data as
// the asset's name and resolved through the lookup of whatever the template or scene came from
// (its bundle, the built-in resource store). `assetType` is the type name the lookup is asked for;
// a name it cannot resolve leaves the setting empty, or takes what `fallback` gives for it.
//
//   ComponentRegistry::Register<Button>("Game.Button")
//       .Property(AssetField("clickSound", &Button::clickSound, "AudioClip"));
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/ComponentRegistry.h"

namespace vanta {

template <typename T, typename A>
FieldInfo AssetField(std::string name, std::shared_ptr<A> T::*member, std::string assetType,
                     std::function<std::shared_ptr<A>(const std::string&)> fallback = {}) {
    FieldInfo field;
    field.name = std::move(name);
    field.kind = "asset";
    field.get = [member](const Component& c) -> nlohmann::json {
        auto& asset = static_cast<const T&>(c).*member;
        if (!asset) return nullptr;
        return asset->name();
    };
    field.set = [member, assetType, fallback](Component& c, const nlohmann::json& json, const FieldContext& context) {
        auto& slot = static_cast<T&>(c).*member;
        if (json.is_null()) {
            slot = nullptr;
            return;
        }
        auto assetName = json.get<std::string>();
        auto asset = std::dynamic_pointer_cast<A>(context.ResolveAsset(assetName, assetType));
        if (!asset && fallback) asset = fallback(assetName);
        slot = asset;
    };
    field.copy = [member](const Component& from, Component& to, const FieldContext&) {
        static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
    };
    return field;
}

}  // namespace vanta
