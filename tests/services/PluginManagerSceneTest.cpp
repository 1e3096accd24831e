// The plug-in manager placed by a scene: its settings come from the scene data, the localisation
// texts from the resources the scene's source resolves.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/resources/ResourceStore.h"
#include "engine/scene/SceneManager.h"
#include "services/ServiceComponents.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;

// Loads a scene from in-memory JSON and checks that the manager it creates carries the scene's
// field values rather than its defaults. The data passes from the scene source through the
// resource lookup into the component, and then shows in two behaviours: the banner stays off, and
// the language texts come from the assigned file.
TEST_F(ServicesTest, ASceneSetsThePluginManagersFields) {
    vanta::App().dataPath = std::filesystem::path(VANTA_SOURCE_DIR) / "content" / "app";
    RegisterServiceComponents();
    // The language files are assigned crosswise, so values left at their defaults could not pass
    // for the scene's.
    const auto scene = nlohmann::json::parse(R"({"name": "Launch", "objects": [
        {"name": "Plugins", "components": [{"type": "PluginManager", "fields": {
            "supportLocalization": true, "autoShowBanner": false, "showBannerSceneIdx": 1,
            "english": "pluginmanager_zh", "chinese": "pluginmanager_en"}}]}]})");
    engine().scenes().AddSceneSource(
        [&](const std::string& name) -> std::optional<nlohmann::json> {
            return name == "Launch" ? std::optional<nlohmann::json>(scene) : std::nullopt;
        },
        false, vanta::ResourceStore::BuiltIn().Lookup());
    // Launch sits at zero-based index 1, the same value as showBannerSceneIdx, so autoShowBanner
    // alone holds the banner back.
    engine().scenes().SetBuildScenes({"Boot", "Launch"});
    engine().scenes().LoadScene("Launch");
    Step(2);

    ASSERT_TRUE(PluginManager::IsInited());
    auto& manager = PluginManager::Instance();
    // The scene calls the object "Plugins"; the manager renames it to the name its messages are
    // addressed to.
    EXPECT_EQ(manager.gameObject().name(), "[PluginManager]");
    EXPECT_TRUE(manager.supportLocalization);
    EXPECT_FALSE(manager.autoShowBanner);
    EXPECT_EQ(manager.showBannerSceneIdx, 1);
    ASSERT_TRUE(manager.english);
    ASSERT_TRUE(manager.chinese);
    EXPECT_EQ(manager.english->name(), "pluginmanager_zh");
    EXPECT_EQ(manager.chinese->name(), "pluginmanager_en");
    StepSeconds(2);
    EXPECT_TRUE(fake->CallsTo("showAd").empty()) << "at build index 1 the banner would show: the scene turned it off before creation";

    // The scene's English source (the Chinese file) wins over the packaged English texts.
    manager.SetLanguage("English");
    const std::string text = manager.english->text();
    const std::string key = "Ad_Unlock_NoNetwork=";
    // Points just past the equals sign; the value then runs up to the next newline, or to the end
    // of the text if none follows.
    const auto at = text.find(key) + key.size();
    EXPECT_EQ(manager.localization["Ad_Unlock_NoNetwork"], text.substr(at, text.find('\n', at) - at));
}
