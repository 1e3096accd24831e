/*
 * Work runs in two stages joined by a bundle request: Start picks the renderers and SetUpGlow
 * stores them, then the load callback enters BuildGlow, which makes the copies. The two stages
 * share renderers_ and glowGameObjects, which run in parallel: slot i holds the glow of renderer
 * i. DisableAll later destroys whatever those slots still hold.
 */
#include "toolkit/mesh/OutGlowGenerator.h"

#include "engine/core/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Transform.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "shell/camera/DevicePerformanceUtil.h"
#include "toolkit/mesh/MatInsrance_Set.h"

void OutGlowGenerator::Start() {
    if (DevicePerformanceUtil::GetDevicePerformanceLevel() == 0) return;
    auto meshRenderers = gameObject().GetComponentsInChildren<vanta::MeshRenderer>();
    if (!meshRenderers.empty()) {
        // Plain mesh renderers win: when an object has both kinds, its skinned ones get no glow.
        SetUpGlow(meshRenderers);
    } else {
        SetUpGlow(gameObject().GetComponentsInChildren<vanta::SkinnedMeshRenderer>());
    }
}

void OutGlowGenerator::OnDestroy() { *alive_ = false; }

// Templated so both renderer kinds share one path; BuildGlow tells them apart again by
// dynamic_cast.
template <typename R>
void OutGlowGenerator::SetUpGlow(const std::vector<R*>& renderers) {
    if (renderers.empty()) return;
    // Both lists must be filled before the request, since the callback reads one and writes the
    // other by index.
    renderers_.assign(renderers.begin(), renderers.end());
    glowGameObjects.assign(renderers.size(), nullptr);
    std::weak_ptr<bool> alive = alive_;
    LuaFramework::AssetBundleManager::Instance().LoadAsset(
        kBundle, [this, alive](const std::shared_ptr<vanta::AssetBundle>& bundle) {
            if (alive.lock() && bundle) BuildGlow(bundle);
        });
}

void OutGlowGenerator::BuildGlow(const std::shared_ptr<vanta::AssetBundle>& bundle) {
    glowPrefab = bundle->LoadAsset<vanta::TemplateAsset>(kTemplate);
    if (!glowPrefab) {
        vanta::Log::Error(std::string("OutGlowGenerator: the bundle ") + kBundle + " has no template " + kTemplate);
        return;
    }
    for (std::size_t i = 0; i < renderers_.size(); ++i) {
        auto* renderer = dynamic_cast<vanta::Renderer*>(renderers_[i].get());
        // A renderer that can no longer be resolved is skipped and its glow slot stays null, so
        // the indices keep matching.
        if (!renderer) continue;
        auto built = vanta::BuildTemplate(glowPrefab->json(), &renderer->transform(), glowPrefab->assets());
        // All copies come from the same template, so one failure ends the loop; copies built
        // before it stay.
        if (!built) {
            vanta::Log::Error(std::string("OutGlowGenerator: ") + kTemplate + " is damaged: " + built.error);
            return;
        }
        auto& copy = *built.roots.front();
        // Zeroing the local position first puts the copy on the renderer's origin, so the world
        // offset alone (0.05 along negative z by default) separates the two.
        copy.transform().setLocalPosition(glm::vec3(0.0f));
        copy.transform().setLocalScale(glm::vec3(1.0f));
        copy.transform().setPosition(copy.transform().position() + positionOffset);

        std::shared_ptr<vanta::Mesh> mesh;
        // A skinned renderer holds its mesh itself, while a plain one needs the MeshFilter beside
        // it. With neither, mesh stays null and the glow's filter is given null.
        if (auto* skinned = dynamic_cast<vanta::SkinnedMeshRenderer*>(renderer)) {
            if (auto* bone = skinned->rootBone.get()) copy.transform().SetParent(bone, true);
            mesh = skinned->sharedMesh;
        } else if (auto* filter = renderer->gameObject().GetComponent<vanta::MeshFilter>()) {
            mesh = filter->sharedMesh;
        }
        if (auto* glowFilter = copy.GetComponent<vanta::MeshFilter>()) glowFilter->sharedMesh = mesh;

        if (auto* tint = copy.GetComponent<MainApp::MatInsrance_Set>()) {
            // Opacity comes from Alpha; the fourth component of fallBackColor is not used.
            tint->color = glm::vec4(fallBackColor.r, fallBackColor.g, fallBackColor.b, Alpha);
            tint->intensity = intensity;
            tint->setEnabled(true);
            tint->RefreshMaterial();
        }
        if (auto* glowRenderer = copy.GetComponent<vanta::Renderer>()) {
            // Added to the block the tint wrote, which a fresh block would wipe out.
            vanta::MaterialPropertyBlock block;
            glowRenderer->GetPropertyBlock(block);
            block.SetFloat("_Thickness", radius);
            glowRenderer->SetPropertyBlock(block);
        }
        glowGameObjects[i] = &copy;
    }
}

void OutGlowGenerator::DisableAll() {
    for (auto& glow : glowGameObjects) {
        if (auto* object = glow.get()) vanta::Destroy(object);
    }
    glowGameObjects.clear();
}
