/*
 * Checks how the bundle manager finds, loads, shares and unloads bundles. The fixture writes real
 * bundle and manifest files, serves them from a local web server as the streaming folder and uses
 * a temporary folder as the writable one. Requests are answered through callbacks while a test
 * steps the engine; the server's request log then shows which fetches took place. The manager is a
 * single shared instance, so what one load leaves behind affects the next until it is disposed.
 * The final test loads a scene from a bundle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundleWriter.h"
#include "engine/core/Application.h"
#include "engine/net/WebRequest.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineHarness.h"

namespace {

using LuaFramework::AssetBundleManager;
namespace fs = std::filesystem;

// The streaming folder is the loopback content server (as on a device, where it is a URL), so
// every fetch of it is logged; the writable data folder is a temporary folder.
class AssetBundleManagerTest : public vanta::test::EngineHarness {
protected:
    AssetBundleManagerTest() {
        std::random_device random;
        writable_ = fs::temp_directory_path() / ("vanta-abm-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(writable_);
        // Saved before both paths are replaced, so the destructor can restore them.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = writable_;
        vanta::App().streamingAssetsPath = server_.BaseUrl();
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        // Many tests look for the manager's log lines, which are written only with this flag set.
        manager().debug = true;
    }
    ~AssetBundleManagerTest() override {
        vanta::App() = saved_;
        std::error_code error;
        fs::remove_all(writable_, error);
    }

    AssetBundleManager& manager() { return AssetBundleManager::Instance(); }

    // A bundle holding one text asset "note" with the given content.
    static void WriteBundle(const fs::path& root, const std::string& name, const std::string& note = "hello") {
        vanta::AssetBundleWriter writer(name);
        ASSERT_TRUE(writer.AddText("note", vanta::AssetKind::Text, note));
        // Bundle names may contain folders, as in "mainapp/girl.vanta3d", and these have to exist
        // before the file is written.
        fs::create_directories((root / name).parent_path());
        ASSERT_TRUE(writer.WriteTo(root / name));
    }
    void Serve(const std::string& name, const std::string& note = "hello") { WriteBundle(server_.root(), name, note); }
    // A manifest travels inside a bundle of its own. Its entries name bundles relative to the
    // manifest's folder: "girl.vanta3d" in mainapp/mainapp stands for mainapp/girl.vanta3d.
    void ServeManifest(const std::string& manifestName, std::vector<vanta::AssetBundleManifest::Entry> entries) {
        vanta::AssetBundleWriter writer(manifestName);
        ASSERT_TRUE(writer.AddManifest(vanta::AssetBundleManifest(std::move(entries))));
        fs::create_directories((server_.root() / manifestName).parent_path());
        ASSERT_TRUE(writer.WriteTo(server_.root() / manifestName));
    }
    // The server logs request paths with a leading slash, which bundle names lack.
    std::size_t Fetches(const std::string& name) const { return server_.RequestCount("/" + name); }

    // Loads and steps until answered; the bundle or nothing.
    AssetBundleManager::BundlePtr LoadNow(const std::string& name) {
        // A separate flag is needed because a null result alone could mean either failure or no
        // answer yet. It also covers bundles already loaded, whose answer comes before the first
        // step.
        bool answered = false;
        AssetBundleManager::BundlePtr result;
        manager().LoadAsset(
            name, [&](AssetBundleManager::BundlePtr bundle) { answered = true, result = bundle; },
            [&] { answered = true; });
        EXPECT_TRUE(StepUntil([&] { return answered; })) << name;
        return result;
    }

    static std::string NoteOf(const AssetBundleManager::BundlePtr& bundle) {
        // A missing bundle and a missing note both give an empty text, so a comparison fails
        // instead of crashing.
        auto note = bundle ? bundle->LoadAsset<vanta::TextAsset>("note") : nullptr;
        return note ? note->text() : "";
    }

    vanta::test::ContentServer server_;
    fs::path writable_;
    vanta::Application saved_;
};

// The folder path is kept and its last folder is repeated as the file name, so a/b/c.vanta3d gives
// a/b plus b. Empty parts are dropped, which makes a//b the same as a/b, and a bundle without a
// folder falls back to StreamingAssets.
TEST(AssetBundleManagerNames, ManifestIsNamedAfterTheInnermostFolder) {
    const struct {
        const char* bundle;
        const char* manifest;
    } cases[] = {
        {"mainapp/commonbgm.vanta3d", "mainapp/mainapp"},
        {"a/b/c.vanta3d", "a/b/b"},
        {"a//b/c.vanta3d", "a/b/b"},
        {"x.vanta3d", "StreamingAssets"},
        {"/x.vanta3d", "StreamingAssets"},
    };
    for (const auto& c : cases) EXPECT_EQ(AssetBundleManager::GetManifestUrlByBundleUrl(c.bundle), c.manifest) << c.bundle;
}

TEST_F(AssetBundleManagerTest, TwoRequestsInOneFrameShareOneFetchAndTheLaterIsAnsweredFirst) {
    ServeManifest("mainapp/mainapp", {{"girl.vanta3d", {}}});
    Serve("mainapp/girl.vanta3d");
    std::vector<int> order;
    std::vector<AssetBundleManager::BundlePtr> got;
    // Both requests are made before any step, so the second finds the first still under way and
    // joins it.
    for (int caller : {1, 2}) {
        manager().LoadAsset("mainapp/girl.vanta3d", [&, caller](AssetBundleManager::BundlePtr bundle) {
            order.push_back(caller);
            got.push_back(bundle);
        });
    }
    ASSERT_TRUE(StepUntil([&] { return order.size() == 2; }));
    // Waiting callers are answered from the last to the first; code that depends on request order
    // must allow for this.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(Fetches("mainapp/girl.vanta3d"), 1u);
    // Both callers receive the same bundle object, and the manager keeps that one too.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(manager().GetAssetBundle("mainapp/girl.vanta3d"), got[0]);
    EXPECT_EQ(manager().currentCount(), 0);
    EXPECT_TRUE(log.Contains("AssetBundleManager>>> 加载成功:mainapp/girl.vanta3d"));
    EXPECT_TRUE(log.Contains("AssetBundleManager>>>>> 加载Manifest成功 :mainapp/mainapp"));

    // A loaded bundle answers before LoadAsset returns, without another fetch.
    bool answered = false;
    // There is no step between this call and the check, so the callback can only have run inside
    // the call.
    manager().LoadAsset("mainapp/girl.vanta3d", [&](AssetBundleManager::BundlePtr) { answered = true; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(Fetches("mainapp/girl.vanta3d"), 1u);
}

TEST_F(AssetBundleManagerTest, DiagnosticLinesNeedTheDebugFlag) {
    // The fixture turns the flag on, so it is turned off again here. With no manifest served, this
    // load would otherwise write both a failure line for the manifest and a success line for the
    // bundle.
    manager().debug = false;
    Serve("mainapp/girl.vanta3d");
    ASSERT_NE(LoadNow("mainapp/girl.vanta3d"), nullptr);
    // This shorter prefix matches the bundle lines with three marks as well as the manifest lines
    // with five.
    EXPECT_EQ(log.Count("AssetBundleManager>>"), 0);
}

TEST_F(AssetBundleManagerTest, WritableFolderComesBeforeStreamingFolder) {
    // The two copies differ in their note, so the text tells which one was loaded.
    Serve("mainapp/girl.vanta3d", "shipped");
    WriteBundle(writable_, "mainapp/girl.vanta3d", "updated");
    EXPECT_EQ(manager().GetRealUrl("mainapp/girl.vanta3d"), "file://" + writable_.string() + "/mainapp/girl.vanta3d");
    EXPECT_EQ(NoteOf(LoadNow("mainapp/girl.vanta3d")), "updated");
    EXPECT_EQ(Fetches("mainapp/girl.vanta3d"), 0u);
    // A name not found in the writable folder gets the server's address without asking the server;
    // this bundle does not exist there either.
    EXPECT_EQ(manager().GetRealUrl("mainapp/other.vanta3d"), server_.BaseUrl() + "/mainapp/other.vanta3d");
}

TEST_F(AssetBundleManagerTest, MaxLoadingCountOneLoadsOneAfterAnother) {
    manager().maxLoadingCount = 1;
    const std::vector<std::string> names{"mainapp/a.vanta3d", "mainapp/b.vanta3d", "mainapp/c.vanta3d"};
    std::vector<std::string> done;
    for (auto& name : names) {
        Serve(name);
        // The delay keeps each load in flight over several steps, so two running at once would
        // show up in the count.
        server_.SetFault("/" + name, {.delaySeconds = 0.02});
        manager().LoadAsset(name, [&, name](AssetBundleManager::BundlePtr) { done.push_back(name); });
    }
    int most = 0;
    ASSERT_TRUE(StepUntil([&] {
        // Taken on every step, because after the last answer the count has already dropped.
        most = std::max(most, manager().currentCount());
        return done.size() == names.size();
    }));
    EXPECT_EQ(most, 1);
    // Different bundles finish in the order they were requested, unlike several callers waiting
    // for one bundle.
    EXPECT_EQ(done, names);
}

TEST_F(AssetBundleManagerTest, DependenciesLoadFirstAndTheMainSharedBundleServesEveryFolder) {
    // The game bundle depends on sub/comm. If mainapp/comm is already loaded it stands in and
    // sub/comm is not fetched; otherwise sub/comm is fetched once.
    const struct {
        const char* label;
        bool mainCommLoaded;
        std::size_t subCommFetches;
    } cases[] = {{"main comm loaded", true, 0}, {"main comm missing", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The manager and the server outlive a case, so loaded bundles and request counts of the
        // first would distort the second.
        manager().DisposeAll();
        server_.ClearLog();
        ServeManifest("sub/sub", {{"game.vanta3d", {"comm.vanta3d", "extra.vanta3d"}}});
        ServeManifest("mainapp/mainapp", {{"comm.vanta3d", {}}});
        for (auto name : {"sub/game.vanta3d", "sub/comm.vanta3d", "sub/extra.vanta3d", "mainapp/comm.vanta3d"}) Serve(name);
        if (c.mainCommLoaded) {
            ASSERT_NE(LoadNow("mainapp/comm.vanta3d"), nullptr);
        }

        ASSERT_NE(LoadNow("sub/game.vanta3d"), nullptr);
        // The dependency is already there when the game bundle is answered, with no further step
        // in between.
        EXPECT_NE(manager().GetAssetBundle("sub/extra.vanta3d"), nullptr);
        EXPECT_EQ(Fetches("sub/comm.vanta3d"), c.subCommFetches);
        // Nothing is stored under the sub name when the main bundle took its place, so a lookup by
        // that name gives null.
        EXPECT_EQ(manager().GetAssetBundle("sub/comm.vanta3d") != nullptr, !c.mainCommLoaded);
        // The list comes from the manifest with the folder put in front, so it names sub/comm
        // whether or not that bundle was loaded.
        EXPECT_EQ(manager().GetDependBundles("sub/game.vanta3d"),
                  (std::vector<std::string>{"sub/comm.vanta3d", "sub/extra.vanta3d"}));
    }
}

TEST_F(AssetBundleManagerTest, MissingOrBrokenDependencyOrManifestDoesNotFailTheBundle) {
    // No manifest at all for "solo"; "dep" names a dependency that is not there.
    Serve("solo/game.vanta3d");
    ASSERT_NE(LoadNow("solo/game.vanta3d"), nullptr);
    EXPECT_TRUE(log.Contains("AssetBundleManager>>>>> 加载Manifest失败 :solo/solo"));
    // Without a manifest no dependencies are known, and the answer is an empty list.
    EXPECT_TRUE(manager().GetDependBundles("solo/game.vanta3d").empty());

    ServeManifest("dep/dep", {{"game.vanta3d", {"gone.vanta3d"}}});
    Serve("dep/game.vanta3d");
    // The missing dependency is logged as a failed load of its own, and the bundle that asked for
    // it still succeeds.
    ASSERT_NE(LoadNow("dep/game.vanta3d"), nullptr);
    EXPECT_TRUE(log.Contains("AssetBundleManager>>> 加载失败:dep/gone.vanta3d"));
}

TEST_F(AssetBundleManagerTest, FailedBundleAnswersEveryCallerWithFailureAndIsTriedAgainLater) {
    // Gives the second kind of failure: the first name is not on the server, while this one is
    // delivered but cannot be opened as a bundle.
    server_.WriteFile("mainapp/broken.vanta3d", "this is no zip archive");
    for (const std::string name : {"mainapp/missing.vanta3d", "mainapp/broken.vanta3d"}) {
        SCOPED_TRACE(name);
        int failures = 0, successes = 0;
        for (int i = 0; i < 2; ++i) {
            manager().LoadAsset(name, [&](AssetBundleManager::BundlePtr) { ++successes; }, [&] { ++failures; });
        }
        // Both callers joined one load and each gets its own failure answer.
        ASSERT_TRUE(StepUntil([&] { return failures == 2; }));
        EXPECT_EQ(successes, 0);
        EXPECT_EQ(manager().GetAssetBundle(name), nullptr);
        EXPECT_TRUE(log.Contains("AssetBundleManager>>> 加载失败:" + name));
        const auto before = Fetches(name);
        EXPECT_EQ(LoadNow(name), nullptr);
        // A failure is not remembered. The next request goes to the server again, exactly once,
        // instead of being answered from the earlier result.
        EXPECT_EQ(Fetches(name), before + 1);
    }
    EXPECT_EQ(manager().currentCount(), 0);
}

TEST_F(AssetBundleManagerTest, RetryFromAFailureCallbackStartsAFreshLoad) {
    const std::string name = "mainapp/late.vanta3d";
    int earlierFailures = 0;
    bool retryAnswered = false;
    AssetBundleManager::BundlePtr retried;
    // Registered first and therefore answered second, after the other caller has already started
    // its retry.
    manager().LoadAsset(name, {}, [&] { ++earlierFailures; });
    manager().LoadAsset(name, {}, [&] {
        // The later caller is answered first and tries again while the earlier one still waits.
        Serve(name, "arrived");
        // The retry must begin a new load and not join the list of callers being answered, or it
        // would get the old failure although the file now exists.
        manager().LoadAsset(
            name, [&](AssetBundleManager::BundlePtr bundle) { retryAnswered = true, retried = bundle; },
            [&] { retryAnswered = true; });
    });
    ASSERT_TRUE(StepUntil([&] { return retryAnswered; }));
    // Exactly one failure: the earlier caller is neither skipped because of the retry nor answered
    // again when the retry finishes.
    EXPECT_EQ(earlierFailures, 1);
    EXPECT_EQ(NoteOf(retried), "arrived");
    EXPECT_TRUE(manager().pendingRequests().empty());
    EXPECT_EQ(NoteOf(LoadNow(name)), "arrived");
    EXPECT_EQ(manager().currentCount(), 0);
}

TEST_F(AssetBundleManagerTest, DisposeAllFromACallbackLeavesTheOtherWaitersUnanswered) {
    Serve("mainapp/girl.vanta3d");
    bool earlierCalled = false, laterCalled = false;
    manager().LoadAsset("mainapp/girl.vanta3d", [&](AssetBundleManager::BundlePtr) { earlierCalled = true; });
    manager().LoadAsset("mainapp/girl.vanta3d", [&](AssetBundleManager::BundlePtr) {
        laterCalled = true;
        // Runs while the manager is still working through the waiting callers, so the list it is
        // answering from is emptied under it.
        manager().DisposeAll();
    });
    ASSERT_TRUE(StepUntil([&] { return laterCalled; }));
    // Leaves a few steps in which a stray answer to the earlier caller would still show up.
    Step(3);
    EXPECT_FALSE(earlierCalled);
    // The bundle that had just been delivered is disposed along with everything else.
    EXPECT_EQ(manager().GetAssetBundle("mainapp/girl.vanta3d"), nullptr);
    EXPECT_EQ(manager().currentCount(), 0);
}

TEST_F(AssetBundleManagerTest, DisposeAllKeepsExcludedBundlesAndDropsWaitingCallers) {
    Serve("mainapp/comm.vanta3d");
    Serve("mainapp/girl.vanta3d");
    Serve("mainapp/slow.vanta3d");
    auto comm = LoadNow("mainapp/comm.vanta3d");
    auto girl = LoadNow("mainapp/girl.vanta3d");
    auto note = girl->LoadAsset<vanta::TextAsset>("note");
    // This reference tests false once the asset is destroyed, which is how the unloading is
    // observed below.
    vanta::Ref<vanta::TextAsset> noteRef(note.get());
    // Keeps one load open for the whole test, so its callers are still waiting when everything is
    // disposed.
    server_.SetFault("/mainapp/slow.vanta3d", {.neverAnswer = true});
    bool called = false;
    manager().LoadAsset("mainapp/slow.vanta3d", [&](AssetBundleManager::BundlePtr) { called = true; }, [&] { called = true; });
    // Waits until the request has reached the server, so the disposal meets a fetch in progress
    // and not one that is still queued.
    ASSERT_TRUE(StepUntil([&] { return server_.RequestCount("/mainapp/slow.vanta3d") == 1; }));

    manager().DisposeAll({"mainapp/comm.vanta3d"});
    EXPECT_EQ(manager().GetAssetBundle("mainapp/comm.vanta3d"), comm);
    EXPECT_TRUE(comm->IsAlive());
    EXPECT_EQ(manager().GetAssetBundle("mainapp/girl.vanta3d"), nullptr);
    EXPECT_FALSE(girl->IsAlive());
    EXPECT_FALSE(noteRef) << "objects loaded from a disposed bundle are destroyed";
    EXPECT_TRUE(manager().pendingRequests().empty());
    EXPECT_EQ(manager().currentCount(), 0);
    Step(20);
    // Dropped callers hear nothing at all: neither the success nor the failure callback runs.
    EXPECT_FALSE(called);

    // Without an exclusion list the bundle kept before goes too.
    manager().DisposeAll();
    EXPECT_TRUE(manager().loadedBundles().empty());
    EXPECT_FALSE(comm->IsAlive());
}

TEST_F(AssetBundleManagerTest, DisposeAllDuringAManifestFetchLetsLaterManifestsLoad) {
    ServeManifest("late/late", {});
    // The manifest is fetched before its bundle, so this fault stops the load of late/x at the
    // manifest stage.
    server_.SetFault("/late/late", {.neverAnswer = true});
    Serve("late/x.vanta3d");
    ServeManifest("mainapp/mainapp", {{"girl.vanta3d", {}}});
    Serve("mainapp/girl.vanta3d");
    manager().LoadAsset("late/x.vanta3d");
    ASSERT_TRUE(StepUntil([&] { return server_.RequestCount("/late/late") == 1; }));
    EXPECT_TRUE(manager().isLoadingManifest());

    manager().DisposeAll();
    // Were this state to survive the disposal, the next load would wait for a manifest fetch that
    // never ends.
    EXPECT_FALSE(manager().isLoadingManifest());
    ASSERT_NE(LoadNow("mainapp/girl.vanta3d"), nullptr);
    EXPECT_TRUE(manager().HasManifest("mainapp/mainapp"));
}

TEST_F(AssetBundleManagerTest, DisposeAssetUnloadsTheBundleAndItsObjects) {
    Serve("mainapp/girl.vanta3d");
    auto girl = LoadNow("mainapp/girl.vanta3d");
    auto note = girl->LoadAsset<vanta::TextAsset>("note");
    vanta::Ref<vanta::TextAsset> noteRef(note.get());
    manager().DisposeAsset("mainapp/girl.vanta3d");
    EXPECT_EQ(manager().GetAssetBundle("mainapp/girl.vanta3d"), nullptr);
    EXPECT_FALSE(noteRef);
    EXPECT_TRUE(log.Contains("AssetBundleManager>>> Dispose:mainapp/girl.vanta3d"));
    // Disposing a name that was never loaded does nothing, and the test only has to get past it.
    manager().DisposeAsset("mainapp/never.vanta3d");
}

TEST_F(AssetBundleManagerTest, ManifestLoadsOnItsOwnAndAnswersAtOnceWhenKnown) {
    ServeManifest("mainapp/mainapp", {{"girl.vanta3d", {"comm.vanta3d"}}});
    bool loaded = false;
    manager().LoadAssetBundleManifest("mainapp/mainapp", [&] { loaded = true; });
    ASSERT_TRUE(StepUntil([&] { return loaded; }));
    EXPECT_TRUE(manager().HasManifest("mainapp/mainapp"));
    EXPECT_EQ(manager().GetAssetBundle("mainapp/mainapp"), nullptr) << "manifest bundles are not kept as bundles";
    // The manifest alone is enough to list dependencies; neither of the two bundles has been
    // loaded or even served.
    EXPECT_EQ(manager().GetDependBundles("mainapp/girl.vanta3d"), std::vector<std::string>{"mainapp/comm.vanta3d"});
    bool again = false;
    manager().LoadAssetBundleManifest("mainapp/mainapp", [&] { again = true; });
    // A known manifest answers inside the call, as a loaded bundle does.
    EXPECT_TRUE(again);
}

TEST_F(AssetBundleManagerTest, SecondManagerDestroysItselfAndTheFirstIsNamed) {
    auto& first = manager();
    EXPECT_EQ(first.gameObject().name(), "[AssetBundleManager]");
    EXPECT_TRUE(AssetBundleManager::IsInited());
    vanta::SceneObject::Create("other").AddComponent<AssetBundleManager>();
    // Gives the second component a step to start up before the check that the first is still the
    // instance.
    Step();
    EXPECT_EQ(&AssetBundleManager::Instance(), &first);
}

}  // namespace

#include "engine/anim/Animation.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/core/Engine.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace {

TEST_F(AssetBundleManagerTest, SceneFromABundleTakesItsAssetSettingsFromThatBundle) {
    // The scene names its component by the text "VantaEngine.Animation", which the loader can only
    // turn into an object once the type is registered.
    vanta::RegisterAnimComponents();
    vanta::AssetBundleWriter writer("mainapp/stage.vanta3d");
    // Stored as "fx/Hop", while the scene's clip field says only "Hop", so the last part of the
    // name has to be enough to find it. The length of 2 marks the clip as this one.
    ASSERT_TRUE(writer.AddText("fx/Hop", vanta::AssetKind::Clip, R"({"length": 2})", "assets/fx/Hop.anim.json"));
    ASSERT_TRUE(writer.AddText("Stage", vanta::AssetKind::Scene,
                               R"({"name": "Stage", "objects": [{"name": "Actor", "components": [
                                   {"type": "VantaEngine.Animation", "fields": {"clip": "Hop", "playAutomatically": false}}]}]})",
                               "assets/Stage.scene.json"));
    fs::create_directories(server_.root() / "mainapp");
    ASSERT_TRUE(writer.WriteTo(server_.root() / "mainapp/stage.vanta3d"));
    // The bundle has to be loaded before the scene, because LoadScene is given only the name
    // "Stage" and finds it among the loaded bundles.
    ASSERT_TRUE(LoadNow("mainapp/stage.vanta3d"));
    vanta::Engine::Current().scenes().LoadScene("Stage", vanta::LoadSceneMode::Additive);
    Step();
    auto* actor = vanta::SceneObject::Find("Actor");
    ASSERT_TRUE(actor);
    auto* animation = actor->GetComponent<vanta::Animation>();
    ASSERT_TRUE(animation && animation->clip);
    EXPECT_EQ(animation->clip->name(), "Hop");
    EXPECT_FLOAT_EQ(animation->clip->length, 2.0f);
}

}  // namespace
