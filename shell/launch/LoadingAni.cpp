/*
 * Animates the caption by an endless tween sequence whose steps each write the prefix plus dots
 * into the Text component. Start chooses the prefix by device language; for Chinese it asks for
 * the font bundle first, and the animation begins once that load has answered.
 */
#include "shell/launch/LoadingAni.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "shell/launch/LaunchAssets.h"

bool LoadingAni::IsChinese(const std::string& language) {
    return language == "Chinese" || language == "ChineseSimplified" || language == "ChineseTraditional";
}

void LoadingAni::ShowText(const std::string& content) {
    text_ = content;
    if (auto* text = GetComponent<vanta::Text>()) text->text = content;
}

void LoadingAni::Start() {
    if (!IsChinese(vanta::App().systemLanguage)) {
        StartAnimation();
        return;
    }
    prefixStr = "加载中";
    vanta::Ref<LoadingAni> self(this);
    LuaFramework::AssetBundleManager::Instance().LoadAsset(
        "mainapp/mainapp_chinesefont.vanta3d", [self](LuaFramework::AssetBundleManager::BundlePtr bundle) {
            if (!self) return;
            if (bundle) {
                if (auto* text = self->GetComponent<vanta::Text>()) {
                    if (auto font = launch::FontFromBundle(*bundle, "chineseFont")) text->font = font;
                }
            }
            // Runs even when the bundle or font is missing; the caption then keeps its present
            // font.
            self->StartAnimation();
        });
}

void LoadingAni::StartAnimation() {
    vanta::Ref<LoadingAni> self(this);
    auto show = [self](const std::string& suffix) {
        // prefixStr is read when the step runs, so a changed prefix shows from the next step.
        return [self, suffix] {
            if (self) self->ShowText(self->prefixStr + suffix);
        };
    };
    sequence_ = vanta::Sequence::Create();
    // One round is 0.1 + 3 x 0.8 = 2.5 seconds; the bare prefix shows for only 0.1.
    sequence_->AppendCallback(show(""))
        ->AppendInterval(0.1f)
        ->AppendCallback(show("."))
        ->AppendInterval(0.8f)
        ->AppendCallback(show(".."))
        ->AppendInterval(0.8f)
        ->AppendCallback(show("..."))
        ->AppendInterval(0.8f);
    sequence_->SetLoops(-1)->SetTarget(this)->SetLink([self] { return static_cast<bool>(self); });
}

void LoadingAni::OnDestroy() {
    // Still null if the object goes before the font load has answered.
    if (sequence_) sequence_->Kill();
}
