// The more-games pieces and the plug-in manager's localisation sources as Lua reaches them, off the
// phone: the facade's defaults, the packaged button with its events, english and chinese.
#include <gtest/gtest.h>

#include "engine/bundle/Asset.h"
#include "engine/core/Application.h"
#include "engine/ui/RegisterUi.h"
#include "services/ServiceComponents.h"
#include "services/plugin/PluginManager.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

// The data path belongs to the shared vanta::App(), so the fixture keeps the old value and puts it
// back; otherwise later tests in the same process would read from the repository's content folder.
class MoreGamesBindingsTest : public LuaHostFixture {
protected:
    MoreGamesBindingsTest() : savedData_(vanta::App().dataPath) {
        vanta::App().dataPath = std::filesystem::path(VANTA_SOURCE_DIR) / "content" / "app";
        vanta::RegisterUiComponents();
        RegisterServiceComponents();
        // The path and both component registrations come first, so the Lua host starts with the
        // packaged content and can look up MoreGameButton by name.
        StartHost();
    }
    ~MoreGamesBindingsTest() override { vanta::App().dataPath = savedData_; }

    std::filesystem::path savedData_;
};

TEST_F(MoreGamesBindingsTest, TheFacadeAndTheButtonAnswerFromLua) {
    Run(R"(
        local moreGame = PluginManager.Instance.moreGame
        assert(moreGame:getIconsPath() == nil)
        assert(moreGame:getButtonImagePath() == '')
        moreGame:show(MoreGameAnimationType.MGAT_BOUNCE)
        moreGame:refresh()
        assert(MoreGameAnimationType.MGAT_NORMAL == 0 and MoreGameAnimationType.MGAT_EXPAND == 2)

        local object = MoreGameButton.ShowMoreGameBtn()
        assert(object.name == '[MoreGameButton]')
        button = object:GetComponent('MoreGameButton')
        assert(button.clickSound ~= nil and button.configFile ~= nil)
        clicks = 0
        button.OnMoreGameButtonClicked:Add(function() clicks = clicks + 1 end)
        button:OnMoreGameButtonClick())");
    // button and clicks are Lua globals on purpose: a local such as object ends with its Run
    // chunk, and Eval could not reach it.
    EXPECT_EQ(Eval("clicks").AsInteger(), 1);
    Step();
    EXPECT_EQ(Eval("button.m_showingIconIndex").AsInteger(), -1);
    Run(R"(
        picked = {}
        button.OnMoreGameButtonClickedWithIndex:Add(function(index) picked[#picked + 1] = index end)
        button:OnMoreGameButtonClick())");
    EXPECT_EQ(Eval("clicks").AsInteger(), 1) << "the index event replaces the plain click";
    // The handler gets 0 although m_showingIconIndex read -1 just before, so Lua code must not
    // expect the two to be equal.
    EXPECT_EQ(Eval("picked[1]").AsInteger(), 0);
}

TEST_F(MoreGamesBindingsTest, EnglishAndChineseAreReachable) {
    auto& manager = PluginManager::Instance();
    manager.english = std::make_shared<vanta::TextAsset>("texts_en", std::vector<std::uint8_t>{'k', '=', 'v'});
    Run(R"(
        local plugins = PluginManager.Instance
        assert(plugins.english.name == 'texts_en' and plugins.english.text == 'k=v')
        assert(plugins.chinese == nil)
        plugins.chinese = plugins.english
        plugins.english = nil)");
    // Lua assigned chinese before it cleared english, so the same asset lives on under chinese,
    // while nil from Lua arrives as an empty pointer in C++.
    EXPECT_FALSE(manager.english);
    ASSERT_TRUE(manager.chinese);
    EXPECT_EQ(manager.chinese->name(), "texts_en");
}

}  // namespace
}  // namespace LuaFramework::test
