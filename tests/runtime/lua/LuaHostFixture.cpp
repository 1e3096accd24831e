/*
 * Gives a test a Lua host that starts from script sources held in memory and packed into bundles
 * inside a throwaway folder. The constructor points the application's data paths at that folder
 * and collects the sources by name; a test may then add scripts or leave folders out, and
 * StartHost packs what remains and brings the host up. Run and Eval execute chunks in that host's
 * state. Changes to the script set have to come before StartHost to reach the bundles, and the
 * destructor puts the old paths back.
 */
#include "tests/runtime/lua/LuaHostFixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/bundle/AssetBundleWriter.h"
#include "engine/core/Application.h"
#include "runtime/lua/LuaBehaviour.h"
#include "runtime/store/SQLite.h"
#include "script/LuaCall.h"

namespace LuaFramework::test {

namespace fs = std::filesystem;

namespace {

fs::path DemoLuaFolder() { return fs::path(VANTA_SOURCE_DIR) / "content/demo/lua"; }
// Scripts of the tests themselves, laid over the demo's (a small, predictable Comm/Main.lua).
fs::path TestLuaFolder() { return fs::path(VANTA_SOURCE_DIR) / "tests/runtime/lua/scripts"; }

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

LuaHostFixture::LuaHostFixture() {
    std::random_device device;
    root_ = fs::temp_directory_path() / ("vanta-lua-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(root_ / "persistent");
    fs::create_directories(root_ / "streaming");
    savedPersistent_ = vanta::App().persistentDataPath;
    savedStreaming_ = vanta::App().streamingAssetsPath;
    vanta::App().persistentDataPath = root_ / "persistent";
    vanta::App().streamingAssetsPath = root_ / "streaming";
    SQLiteExtension::SQLite::ResetInstance();
    RegisterLuaComponents();
    for (const auto& folder : {DemoLuaFolder(), TestLuaFolder()}) {
        for (auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
            scripts_[fs::relative(entry.path(), folder).generic_string()] = ReadText(entry.path());
        }
    }
}

LuaHostFixture::~LuaHostFixture() {
    // InstanceOrNull, since Instance would start a new host just to destroy it when a test has
    // none left.
    if (auto* host = LuaManager::InstanceOrNull()) vanta::DestroyImmediate(&host->gameObject());
    SQLiteExtension::SQLite::ResetInstance();
    vanta::App().persistentDataPath = savedPersistent_;
    vanta::App().streamingAssetsPath = savedStreaming_;
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void LuaHostFixture::WriteBundles() {
    std::map<std::string, vanta::AssetBundleWriter> writers;
    for (auto& [name, source] : scripts_) {
        auto location = LuaFileLoader::Locate(name);
        std::string folder = location.folder;
        if (leftOut_.count(folder)) continue;
        // Only the first script of a bundle creates its writer; later ones join it.
        auto [it, added] = writers.try_emplace(location.bundle, location.bundle);
        // A failed ASSERT returns from WriteBundles alone, so StartHost still goes on to create
        // the host.
        ASSERT_TRUE(it->second.AddText(location.asset, vanta::AssetKind::Text, source)) << name;
    }
    fs::create_directories(root_ / "persistent" / "lua");
    for (auto& [bundle, writer] : writers) {
        ASSERT_TRUE(writer.WriteTo(root_ / "persistent" / "lua" / (bundle + ".vanta3d"))) << bundle;
    }
}

LuaManager& LuaHostFixture::StartHost() {
    WriteBundles();
    return LuaManager::Instance();
}

vanta::script::LuaState& LuaHostFixture::Lua() { return *LuaManager::Instance().Lua(); }

void LuaHostFixture::Run(const std::string& code) {
    auto result = vanta::script::DoString(Lua(), code);
    ASSERT_TRUE(result.ok) << result.error;
}

vanta::script::LuaValue LuaHostFixture::Eval(const std::string& expression) {
    auto result = vanta::script::DoString(Lua(), "return " + expression);
    EXPECT_TRUE(result.ok) << result.error;
    // A failed or valueless chunk gives a default LuaValue, so the caller's own checks still run.
    return result.ok && !result.values.empty() ? std::move(result.values[0]) : vanta::script::LuaValue();
}

}  // namespace LuaFramework::test
