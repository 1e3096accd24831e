// The plug-in manager's localisation table: the line format, language switching, the first lookup
// and the packaged texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/services/ServicesFixture.h"

using namespace services_test;
namespace fs = std::filesystem;

// Gives each test an empty Resources folder under a temporary data path, so the only tables the
// manager can find are those the test writes. The path is set in the constructor, before a test
// asks for the manager.
class LocalizationTest : public ServicesTest {
protected:
    LocalizationTest() {
        data = fs::temp_directory_path() / ("vanta-l10n-" + std::to_string(::getpid()));
        fs::create_directories(data / "Resources");
        vanta::App().dataPath = data;
    }
    ~LocalizationTest() override { fs::remove_all(data); }

    // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at the
    // end of the statement, so the file is complete before the manager reads it, and a second
    // write replaces the first.
    void WriteResource(const std::string& name, const std::string& text) {
        std::ofstream(data / "Resources" / (name + ".txt"), std::ios::binary) << text;
    }
    // The alert text a rewarded request shows when the internet is not reachable.
    std::string NoNetworkAlert(PluginManager& manager) {
        vanta::App().internetReachability = vanta::Reachability::NotReachable;
        fake->ClearRecords();
        manager.isCanRequestingReward = true;
        manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr);
        auto alerts = Calls("popAlertDialog");
        return alerts.empty() ? "<none>" : alerts.back();
    }

    fs::path data;
};

// A line is cut at every equals sign and the first two parts are used, so "three=parts=dropped"
// stores "parts". Lines end at "\n" only, which leaves the "\r" in the value. A line without an
// equals sign gives no entry, an empty key is allowed, and a repeated key takes the later value.
TEST_F(LocalizationTest, LinesSplitAtEqualsSignsWithoutTrimming) {
    WriteResource("pluginmanager_en",
                  "plain=value\n"
                  "three=parts=dropped\n"
                  "windows=line\r\n"
                  "x\n"
                  "\n"
                  "no equals sign\n"
                  " spaced = kept \n"
                  "plain=later wins\n"
                  "=empty key\n"
                  "last=no newline");
    auto& manager = Manager();
    manager.SetLanguage("English");
    const std::map<std::string, std::string> expected = {
        {"plain", "later wins"}, {"three", "parts"}, {"windows", "line\r"},
        {" spaced ", " kept "},  {"", "empty key"},  {"last", "no newline"},
    };
    // Comparing the whole map also proves that the skipped lines left nothing behind.
    EXPECT_EQ(manager.localization, expected);
}

TEST_F(LocalizationTest, ChineseNamesLoadTheChineseTableAndAnyOtherNameTheEnglishOne) {
    WriteResource("pluginmanager_en", "k=en");
    WriteResource("pluginmanager_zh", "k=zh");
    auto& manager = Manager();
    // The cases alternate between the two tables, so each one has to load something; a switch that
    // did nothing would leave the previous value. Names match by case, which is why "chinese" gets
    // the English table.
    const std::pair<const char*, const char*> cases[] = {
        {"ChineseSimplified", "zh"}, {"French", "en"}, {"ChineseTraditional", "zh"},
        {"", "en"},                  {"Chinese", "zh"}, {"chinese", "en"},
    };
    for (const auto& [language, expected] : cases) {
        manager.SetLanguage(language);
        EXPECT_EQ(manager.localization["k"], expected) << language;
        // The name is kept as given, not as the table it led to, so "French" stays "French".
        EXPECT_EQ(manager.currentLang, language);
    }
}

TEST_F(LocalizationTest, TheSameLanguageKeepsItsTableButAnEmptyNameReloadsEachTime) {
    WriteResource("pluginmanager_en", "k=first");
    auto& manager = Manager();
    manager.SetLanguage("English");
    WriteResource("pluginmanager_en", "k=second");
    // The file has changed on disk, but the name equals the current one, so nothing is read again.
    manager.SetLanguage("English");
    EXPECT_EQ(manager.localization["k"], "first");

    // An empty name never counts as already loaded, even when it is the current one; the second
    // empty call below picks up the third text.
    manager.SetLanguage("");
    EXPECT_EQ(manager.localization["k"], "second");
    WriteResource("pluginmanager_en", "k=third");
    manager.SetLanguage("");
    EXPECT_EQ(manager.localization["k"], "third");
}

TEST_F(LocalizationTest, AGivenTextAssetWinsOverThePackagedResource) {
    WriteResource("pluginmanager_en", "k=packaged");
    auto& manager = Manager();
    // The bytes spell "k=asset", so an asset goes through the same line format as a packaged file.
    manager.english = std::make_shared<vanta::TextAsset>("custom", vanta::AssetKind::Text, std::vector<std::uint8_t>{'k', '=', 'a', 's', 's', 'e', 't'});
    manager.SetLanguage("English");
    EXPECT_EQ(manager.localization["k"], "asset");
}

TEST_F(LocalizationTest, WithNoSourceTheTableStaysEmptyAndLookupsGiveEmptyText) {
    auto& manager = Manager();
    manager.SetLanguage("English");
    EXPECT_TRUE(manager.localization.empty());
    EXPECT_EQ(NoNetworkAlert(manager), "popAlertDialog(\"\")");
}

// No test code calls SetLanguage here. Without supportLocalization the system language is ignored
// and English is used; with it, ChineseSimplified leads to the Chinese table.
TEST_F(LocalizationTest, TheFirstLookupPicksTheLanguage) {
    WriteResource("pluginmanager_en", "Ad_Unlock_NoNetwork=offline");
    WriteResource("pluginmanager_zh", "Ad_Unlock_NoNetwork=离线");
    vanta::App().systemLanguage = "ChineseSimplified";
    {
        auto& manager = Manager();
        EXPECT_EQ(NoNetworkAlert(manager), "popAlertDialog(\"offline\")");
        EXPECT_EQ(manager.currentLang, "English");
        // The first manager has already settled on English, so a new one is needed to see the
        // choice being made again.
        vanta::DestroyImmediate(&manager.gameObject());
    }
    auto& manager = Manager();
    // Has to be set before the first lookup, since that is when the language is chosen.
    manager.supportLocalization = true;
    EXPECT_EQ(NoNetworkAlert(manager), "popAlertDialog(\"离线\")");
}

TEST_F(LocalizationTest, ThePackagedTextsCarryBothAdKeysInBothLanguages) {
    // Points at the real content instead of the temporary folder; the destructor still removes
    // only the latter.
    vanta::App().dataPath = fs::path(VANTA_SOURCE_DIR) / "content" / "app";
    auto& manager = Manager();
    for (const char* language : {"English", "ChineseSimplified"}) {
        manager.SetLanguage(language);
        for (const auto& key : {PluginManager::AdUnlockNoNetwork, PluginManager::AdLoadProblem}) {
            EXPECT_FALSE(manager.localization[key].empty()) << language << " " << key;
            // The parser keeps a "\r" as part of the value, so a file saved with Windows line ends
            // would show it in the alert.
            EXPECT_EQ(manager.localization[key].find('\r'), std::string::npos);
        }
    }
}
