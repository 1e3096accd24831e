/*
 * Describes the render components to the component registry, so that scene data can read, write
 * and copy their settings by name, and connects the UI to Camera. Plain members are registered by
 * pointer, while the viewport and the single material have hand-built FieldInfo entries with their
 * own get, set and copy functions. The names in quotes are what scene data refers to, so renaming
 * one breaks existing data.
 */
#include "engine/render/RegisterRender.h"

#include <stdexcept>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/UiCamera.h"

namespace vanta {
namespace {

// The viewport as scene data writes it: [x, y, width, height].
FieldInfo ViewportField() {
    FieldInfo field;
    field.name = "rect";
    field.kind = "rect";
    // The static casts here are unchecked, so this field may be registered on Camera or a type
    // derived from it and nowhere else.
    field.get = [](const Component& c) -> nlohmann::json {
        const Rect& r = static_cast<const Camera&>(c).rect;
        return {r.x, r.y, r.width, r.height};
    };
    field.set = [](Component& c, const nlohmann::json& json, const FieldContext&) {
        // The shape is checked before any element is read. An entry that is text makes the
        // conversion throw before the assignment, so the old viewport stays.
        if (!json.is_array() || json.size() != 4) throw std::invalid_argument("rect needs [x, y, width, height]");
        static_cast<Camera&>(c).rect =
            Rect{json[0].get<float>(), json[1].get<float>(), json[2].get<float>(), json[3].get<float>()};
    };
    field.copy = [](const Component& from, Component& to, const FieldContext&) {
        static_cast<Camera&>(to).rect = static_cast<const Camera&>(from).rect;
    };
    return field;
}

// The first material, for scene data that gives a renderer a single one.
FieldInfo SingleMaterialField() {
    FieldInfo field;
    field.name = "sharedMaterial";
    field.kind = "asset";
    field.get = [](const Component& c) -> nlohmann::json {
        // Written as the name of the material, or as null when there is none, rather than as its
        // contents.
        auto material = static_cast<const Renderer&>(c).sharedMaterial();
        return material ? nlohmann::json(material->name()) : nlohmann::json(nullptr);
    };
    field.set = [](Component& c, const nlohmann::json& json, const FieldContext& context) {
        // Goes through the setter of Renderer, so this field and "sharedMaterials" act on the same
        // materials and do not hold separate values.
        static_cast<Renderer&>(c).setSharedMaterial(detail::ResolveAssetNamed<Material>(json, "material", {}, context));
    };
    // The list field copies the materials.
    field.copy = [](const Component&, Component&, const FieldContext&) {};
    return field;
}

}  // namespace

void InstallUiCameraBridge() {
    // The bridge functions receive a plain Component, so each conversion finds out with
    // dynamic_cast whether it is a Camera.
    UiCameraBridge bridge;
    bridge.screenPointToRay = [](const Component& component, glm::vec2 screenPoint) {
        if (auto* camera = dynamic_cast<const Camera*>(&component)) {
            const Ray ray = camera->ScreenPointToRay(glm::vec3(screenPoint, 0.0f));
            return UiRay{ray.origin, ray.direction};
        }
        // Without a Camera, screen units are taken as world units. The point (320, 200) gives a
        // ray from (320, 200, -1000) along +z, which meets the plane z = 0 at (320, 200, 0).
        return UiRay{glm::vec3(screenPoint, -1000.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
    };
    bridge.worldToScreenPoint = [](const Component& component, const glm::vec3& world) {
        if (auto* camera = dynamic_cast<const Camera*>(&component)) return camera->WorldToScreenPoint(world);
        // The counterpart of the ray fallback above: with world and screen units equal, the point
        // comes back unchanged.
        return world;
    };
    // Looked up at each call, so a change of main camera needs no new bridge.
    bridge.mainCamera = []() -> Component* { return Camera::main(); };
    UiCameraBridge::Install(std::move(bridge));
}

void RegisterRenderComponents() {
    ComponentRegistry::Register<Camera>("VantaEngine.Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Property(ViewportField())
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask);

    // BuiltInMesh is given as the fallback lookup, for names such as "Cube"; it returns null for
    // names that are not primitives.
    ComponentRegistry::Register<MeshFilter>("VantaEngine.MeshFilter")
        .Property(AssetField("sharedMesh", &MeshFilter::sharedMesh, "mesh", AssetFallback<Mesh>(BuiltInMesh)));
    ComponentRegistry::Register<Renderer>("VantaEngine.Renderer")
        .Property(AssetListField("sharedMaterials", &Renderer::sharedMaterials, "material"))
        .Property(SingleMaterialField());
    // Adds no fields of its own; the material fields come from Renderer, which is registered
    // above.
    ComponentRegistry::Register<MeshRenderer>("VantaEngine.MeshRenderer").Extends<Renderer>();
    ComponentRegistry::Register<SkinnedMeshRenderer>("VantaEngine.SkinnedMeshRenderer")
        .Extends<Renderer>()
        .Property(AssetField("sharedMesh", &SkinnedMeshRenderer::sharedMesh, "mesh", AssetFallback<Mesh>(BuiltInMesh)))
        .Field("rootBone", &SkinnedMeshRenderer::rootBone)
        .Field("bones", &SkinnedMeshRenderer::bones);
    ComponentRegistry::Register<Light>("VantaEngine.Light")
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity);
    InstallUiCameraBridge();
}

}  // namespace vanta
