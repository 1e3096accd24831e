#pragma once
// A glowing outline: a glow copy of each of the object's meshes, on devices of tier 1 and up.
//
// At start (tier 0: nothing at all, not even the bundle request) it collects the mesh renderers of
// the object and its descendants (or, when there are none, the skinned mesh renderers), asks the
// asset bundle manager for "mainapp/gamepop.vanta3d" and, once it arrives, builds the template
// "GlowPrefab" once per renderer: as a child of the renderer's object (under a skinned renderer's
// root bone), moved by `positionOffset` in world space, drawing the renderer's mesh, coloured
// through its MatInsrance_Set and with "_Thickness" = `radius` set on its renderer. The glow
// copies keep the other values already set on their renderers.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundle/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

class OutGlowGenerator : public vanta::Behaviour {
public:
    static constexpr const char* kBundle = "mainapp/gamepop.vanta3d";
    static constexpr const char* kTemplate = "GlowPrefab";

    std::shared_ptr<vanta::TemplateAsset> glowPrefab;
    std::vector<vanta::Ref<vanta::SceneObject>> glowGameObjects;
    glm::vec3 positionOffset{0.0f, 0.0f, -0.05f};
    glm::vec4 fallBackColor{255.0f, 252.0f, 0.0f, 255.0f};
    float Alpha = 0.5f;
    float radius = 1.05f;
    float intensity = 10;

    // Destroys every glow copy and forgets them.
    void DisableAll();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    template <typename R>
    void SetUpGlow(const std::vector<R*>& renderers);
    void BuildGlow(const std::shared_ptr<vanta::AssetBundle>& bundle);

    std::vector<vanta::Ref<vanta::Component>> renderers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
