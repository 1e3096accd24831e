/*
 * Exercises the single-file download queue on a manual clock against a real loopback server. Tests
 * queue assets alone or as a group, step frames, and compare the reported events with running and
 * waiting counts, log lines and server requests. Transfers start on later frames rather than
 * inside the load call, which gives a test time to set callbacks after queueing. The queue is a
 * singleton that outlives a loop round, so loops that need a fresh one destroy its object. Groups
 * capture local variables, so transfers still open are disposed of before those go away.
 */
#include "delivery/transfer/DownloadSingleFiles.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "delivery/transfer/Item.h"
#include "engine/scene/SceneObject.h"
#include "tests/delivery/transfer/TransferFixture.h"

namespace transfer_test {
namespace {

using CustomDownloader::DownloadSingleFiles;
using CustomDownloader::Item;
using vanta::test::ServerFault;
using Asset = DownloadSingleFiles::Asset;
using AssetList = DownloadSingleFiles::AssetList;

// These texts must match the start of the queue's own log messages; what follows each is the local
// file path.
const std::string kStart = "DownloadSingleFiles>> start load:";
const std::string kSuccess = "DownloadSingleFiles>> success:";
const std::string kError = "DownloadSingleFiles>> error:";

// What a group reported, in order: "progress 0.5", "loaded", "failed".
struct GroupRecord {
    std::vector<std::string> events;
    std::vector<float> progress;
    AssetList loadedWith;

    // The callbacks capture this, so the record has to stay in place until the group has ended or
    // the queue is disposed of.
    void Load(DownloadSingleFiles& queue, const AssetList& assets) {
        queue.LoadGroup(
            assets,
            [this](const AssetList& list) {
                events.push_back("loaded");
                loadedWith = list;
            },
            [this](const AssetList&) { events.push_back("failed"); },
            [this](const AssetList&, float p) {
                events.push_back("progress");
                progress.push_back(p);
            });
    }
    int Count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

class QueueTest : public TransferTest {
protected:
    // Files "/<name>" on the server and their assets into the local folder, in order.
    AssetList ServeFiles(const std::vector<std::string>& names) {
        AssetList assets;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Size and seed both depend on the index, so no two files of a call are alike and a
            // mixed-up target would show.
            server.WriteFile(names[i], PatternBytes(2000 + i, static_cast<std::uint32_t>(i)));
            assets.push_back(std::make_shared<Asset>(server.Url("/" + names[i]), Local("dl/" + names[i])));
        }
        return assets;
    }
    static std::vector<std::string> Names(int count) {
        std::vector<std::string> names;
        // Names(2) gives "f100.lua" and "f101.lua".
        for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(100 + i) + ".lua");
        return names;
    }
    int ItemChildren() {
        int count = 0;
        for (auto* child : DownloadSingleFiles::Instance().transform().children())
            if (child->gameObject().IsAlive() && child->gameObject().name() == "Item") ++count;
        return count;
    }

    FrameLog frames;
};

TEST_F(QueueTest, SingletonIsNamedAndSecondInstanceDestroysItsOwnObject) {
    auto& queue = DownloadSingleFiles::Instance();
    EXPECT_TRUE(DownloadSingleFiles::IsInited());
    EXPECT_EQ(queue.gameObject().name(), "[DownloadManager]");
    EXPECT_EQ(&DownloadSingleFiles::Instance(), &queue);

    auto& other = vanta::SceneObject::Create("other");
    // The reference turns false once its object is gone, which makes the destruction testable
    // without touching a dead object.
    vanta::Ref<vanta::SceneObject> otherRef(&other);
    other.AddComponent<DownloadSingleFiles>();
    Step();
    // The whole object goes, not just the surplus component, while the first instance stays in
    // charge.
    EXPECT_FALSE(otherRef);
    EXPECT_EQ(&DownloadSingleFiles::Instance(), &queue);
}

TEST_F(QueueTest, MaxLoadingCountIsClampedAtCreation) {
    // Pairs of given and expected value: below 1 becomes 1, above 10 becomes 10, and values
    // between stay.
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {10, 10}, {50, 10}};
    for (auto [given, expected] : cases) {
        SCOPED_TRACE(given);
        // Fields are set on an inactive object before it wakes up, as scene data does.
        auto& object = vanta::SceneObject::Create("queue");
        object.SetActive(false);
        auto& queue = object.AddComponent<DownloadSingleFiles>();
        queue.maxLoadingCount = given;
        object.SetActive(true);
        EXPECT_EQ(queue.maxLoadingCount, expected);
        // Destroyed at once, or the next case would meet an existing instance and its own queue
        // would be the surplus one.
        vanta::DestroyImmediate(&object);
        EXPECT_FALSE(DownloadSingleFiles::IsInited());
    }
}

TEST_F(QueueTest, StartsOneTransferPerFrameUpToTenAndTheNextOnlyAfterOneCompleted) {
    const auto names = Names(25);
    const auto assets = ServeFiles(names);
    // The first ten hold their slots: one answers late, the others never.
    server.SetFault("/" + names[0], ServerFault{.delaySeconds = 0.5});
    // Nine slots stay occupied for good, so from here on everything else has to pass through the
    // single slot of the first file.
    for (int i = 1; i < 10; ++i) server.SetFault("/" + names[i], ServerFault{.neverAnswer = true});

    auto& queue = DownloadSingleFiles::Instance();
    GroupRecord group;
    group.Load(queue, assets);
    EXPECT_EQ(queue.WaitingCount(), 25u);
    EXPECT_EQ(queue.RunningCount(), 0u) << "nothing starts before the next frame";

    for (int frame = 1; frame <= 10; ++frame) {
        Step();
        EXPECT_EQ(queue.RunningCount(), static_cast<std::size_t>(frame));
    }
    EXPECT_EQ(ItemChildren(), 10);
    // Twenty more frames with full slots must change nothing: no eleventh start and no request for
    // its file.
    Step(20);
    EXPECT_EQ(queue.RunningCount(), 10u);
    EXPECT_EQ(server.RequestCount("/" + names[10]), 0u);

    std::size_t mostRunning = 0;
    const auto doneCount = [&] { return frames.Suffixes(kSuccess).size(); };
    ASSERT_TRUE(StepUntil(
        [&] {
            mostRunning = std::max(mostRunning, queue.RunningCount());
            // The late file plus the fifteen behind it, 1 + 15 = 16; the nine held ones never
            // finish.
            return doneCount() == 16;
        },
        5000));
    EXPECT_LE(mostRunning, 10u);

    const auto starts = frames.FramesOf(kStart);
    ASSERT_EQ(starts.size(), 25u);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_LT(starts[i - 1], starts[i]) << "one start per frame";
    // The first ten start on consecutive frames with no gap, unlike the later ones, which wait for
    // a slot.
    for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(starts[i], starts[0] + static_cast<int>(i));
    // The 11th waits for the first completion, which frees its slot on the following frame.
    const int firstSuccess = frames.FrameOf(kSuccess + Local("dl/" + names[0]));
    // Guards the next line: without a logged success the sum would compare against a meaningless
    // frame.
    ASSERT_GT(firstSuccess, 0);
    EXPECT_EQ(starts[10], firstSuccess + 1);
    EXPECT_EQ(frames.Suffixes(kStart)[10], Local("dl/" + names[10]));

    for (int i = 10; i < 25; ++i) EXPECT_TRUE(ReadBytes(Local("dl/" + names[i])) == PatternBytes(2000 + i, i));
    EXPECT_EQ(group.Count("progress"), 16);
    EXPECT_EQ(group.Count("loaded"), 0) << "nine files are still held";
    // A finished item gives up its slot on the next frame, so the count reaches nine after this
    // step.
    Step();
    EXPECT_EQ(queue.RunningCount(), 9u);
    // Nine transfers still hold callbacks into the local group record, so they must go before it
    // does.
    queue.DisposeAll();
}

TEST_F(QueueTest, GroupProgressCountsCompletionsInTheOrderTheyHappen) {
    const auto assets = ServeFiles({"late.lua", "b.lua", "c.lua"});
    // The first file in the queue is made the slowest, so completion order and queue order differ.
    server.SetFault("/late.lua", ServerFault{.delaySeconds = 0.3});
    auto& queue = DownloadSingleFiles::Instance();
    GroupRecord group;
    group.Load(queue, assets);
    ASSERT_TRUE(StepUntil([&] { return group.Count("loaded") > 0; }, 5000));

    // The last progress report comes before the loaded one.
    EXPECT_EQ(group.events, (std::vector<std::string>{"progress", "progress", "progress", "loaded"}));
    ASSERT_EQ(group.progress.size(), 3u);
    // Progress is completed files over group size, here 1/3, 2/3 and 3/3, whichever file finishes.
    EXPECT_FLOAT_EQ(group.progress[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(group.progress[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(group.progress[2], 1.0f);
    // The group hands back its assets in queue order although late.lua finished last.
    EXPECT_EQ(group.loadedWith, assets);
    const auto successes = frames.Suffixes(kSuccess);
    ASSERT_EQ(successes.size(), 3u);
    EXPECT_EQ(successes.back(), Local("dl/late.lua")) << "the first queued file finished last";

    Step(3);
    EXPECT_EQ(queue.RunningCount(), 0u);
    EXPECT_EQ(ItemChildren(), 0);
    EXPECT_EQ(group.Count("loaded"), 1);
}

TEST_F(QueueTest, FailingGroupReportsFailureOnceAndNeverLoaded) {
    struct Case {
        const char* name;
        // Names in failing and unwritable must not overlap, since their counts are added up as the
        // expected failures.
        std::vector<std::string> files;
        std::vector<std::string> failing;  // answered 404
        std::vector<std::string> unwritable;
    };
    const Case cases[] = {
        {"one file, not found", {"a.lua"}, {"a.lua"}, {}},
        {"first and last of three fail", {"a.lua", "b.lua", "c.lua"}, {"a.lua", "c.lua"}, {}},
        {"served but the local file cannot be written", {"a.lua", "b.lua"}, {}, {"b.lua"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        fs::remove_all(Local("dl"));
        // An earlier case may have left a plain file under this name.
        fs::remove_all(Local("blocked"));
        auto assets = ServeFiles(c.files);
        for (const auto& name : c.failing) server.SetFault("/" + name, ServerFault{.status = 404});
        // Taken by reference, because the replacement below has to land in the list that gets
        // queued.
        for (auto& asset : assets) {
            const auto name = fs::path(asset->LocalFile()).filename().string();
            if (std::count(c.unwritable.begin(), c.unwritable.end(), name)) {
                // A plain file where the folder should be.
                std::ofstream(Local("blocked")) << "file";
                // Same address, but the target lies beneath a plain file: the server answers
                // normally and the failure comes from the local side.
                asset = std::make_shared<Asset>(asset->WebUrl(), Local("blocked/" + name));
            }
        }

        auto& queue = DownloadSingleFiles::Instance();
        GroupRecord group;
        group.Load(queue, assets);
        const std::size_t failures = c.failing.size() + c.unwritable.size();
        const std::size_t expectedEnds = c.files.size();
        // Waits for an end of every file, good or bad, because one failure does not stop the
        // others. In the second case that is two errors and one success.
        ASSERT_TRUE(StepUntil(
            [&] { return frames.Suffixes(kError).size() + frames.Suffixes(kSuccess).size() >= expectedEnds; }, 5000));
        // Extra frames give a second, wrong report from the group time to appear.
        Step(30);

        EXPECT_EQ(group.Count("failed"), 1);
        EXPECT_EQ(group.Count("loaded"), 0);
        EXPECT_EQ(frames.Suffixes(kError).size(), failures);
        EXPECT_EQ(queue.RunningCount(), failures) << "failed items keep their slots";
        queue.DisposeAll();
        EXPECT_EQ(queue.RunningCount(), 0u);
        // A new singleton for the next case; the log is cleared below for the same reason, as its
        // counts are per case.
        vanta::DestroyImmediate(&queue.gameObject());
        Step();
        frames.Clear();
    }
}

TEST_F(QueueTest, StopLoadAssetRemovesEveryQueuedOccurrence) {
    // With 0 frames both occurrences are still waiting when the stop comes; with 1 the first is
    // already running.
    for (const int framesBeforeStop : {0, 1}) {
        SCOPED_TRACE(framesBeforeStop);
        auto assets = ServeFiles({"twice.lua", "other.lua"});
        server.SetFault("/twice.lua", ServerFault{.neverAnswer = true});
        const auto twice = assets[0];
        int calls = 0;
        auto& queue = DownloadSingleFiles::Instance();
        queue.LoadAsset(twice);
        queue.LoadAsset(assets[1]);
        queue.LoadAsset(twice);
        // Callbacks can be set after queueing, since no transfer starts before the first step.
        for (auto& asset : assets) {
            // Weights tell the outcomes apart in one number: 1 for the other asset, 100 for the
            // stopped one, 1000 for an error. A sum of exactly 1 rules out the rest.
            asset->onComplete = [&](const std::shared_ptr<Asset>& done) { calls += done == twice ? 100 : 1; };
            asset->onError = [&] { calls += 1000; };
        }
        Step(framesBeforeStop);
        EXPECT_EQ(queue.RunningCount(), static_cast<std::size_t>(framesBeforeStop));

        queue.StopLoadAsset(twice);
        EXPECT_EQ(queue.RunningCount(), 0u);
        // What remains is other.lua, queued between the two occurrences.
        EXPECT_EQ(queue.WaitingCount(), 1u);
        EXPECT_EQ(ItemChildren(), 0) << "a running item's object goes at once";

        ASSERT_TRUE(StepUntil([&] { return calls > 0; }, 2000));
        Step(30);
        EXPECT_EQ(calls, 1) << "only the other asset completed";
        // No request may arrive if the stop came before the first frame, and at most one if the
        // first occurrence had started.
        EXPECT_LE(server.RequestCount("/twice.lua"), static_cast<std::size_t>(framesBeforeStop))
            << "the second occurrence never started";
        EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
        vanta::DestroyImmediate(&queue.gameObject());
        // Request counts would otherwise carry over into the next round.
        server.ClearLog();
    }
}

TEST_F(QueueTest, DisposeAllMidFlightCallsNothingAfterwards) {
    const auto names = Names(15);
    auto assets = ServeFiles(names);
    for (const auto& name : names) server.SetFault("/" + name, ServerFault{.delaySeconds = 0.2});
    auto& queue = DownloadSingleFiles::Instance();
    GroupRecord group;
    group.Load(queue, assets);
    int assetCalls = 0;
    // One start per frame: five transfers are open and ten assets still wait, so the disposal has
    // to deal with both kinds.
    Step(5);
    for (auto& asset : assets) {
        // Wrapped so that a late call of the group's callbacks would be seen too.
        // Held through a pointer: a Callback captured by value would be wrapped, not copied.
        auto groupComplete = std::make_shared<vanta::Callback<const std::shared_ptr<Asset>&>>(std::as_const(asset->onComplete));
        asset->onComplete = [&assetCalls, groupComplete](const std::shared_ptr<Asset>& a) {
            ++assetCalls;
            (*groupComplete)(a);
        };
    }
    ASSERT_EQ(queue.RunningCount(), 5u);

    queue.DisposeAll();
    EXPECT_EQ(queue.RunningCount(), 0u);
    EXPECT_EQ(queue.WaitingCount(), 0u);
    EXPECT_EQ(ItemChildren(), 0);
    EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);

    // Real time, longer than the 0.2 s the server holds its answers, so a transfer left open would
    // have its data by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Frames are what would deliver such a late answer to a callback.
    Step(300);
    EXPECT_TRUE(group.events.empty());
    EXPECT_EQ(assetCalls, 0);
    EXPECT_TRUE(frames.Suffixes(kSuccess).empty());
    EXPECT_TRUE(frames.Suffixes(kError).empty());
    // Not even the target folder exists, as nothing was written for the five open transfers.
    EXPECT_FALSE(fs::exists(Local("dl")));
}

// The content updater disposes of the queue from inside the group's callbacks.
TEST_F(QueueTest, DisposeAllFromInsideAGroupCallbackStopsTheRest) {
    for (const bool fromFailure : {true, false}) {
        SCOPED_TRACE(fromFailure ? "from onLoadFailed" : "from onProgress");
        fs::remove_all(Local("dl"));
        server.ClearFaults();
        auto assets = ServeFiles({"a.lua", "b.lua", "c.lua", "d.lua"});
        if (fromFailure) server.SetFault("/a.lua", ServerFault{.status = 404});
        for (const char* slow : {"/b.lua", "/c.lua", "/d.lua"})
            server.SetFault(slow, ServerFault{.delaySeconds = fromFailure ? 0.2 : 0.0});

        // The singleton is not destroyed between rounds, so the second round also shows that a
        // disposed queue accepts a new group.
        auto& queue = DownloadSingleFiles::Instance();
        std::vector<std::string> events;
        queue.LoadGroup(
            assets, [&](const AssetList&) { events.push_back("loaded"); },
            [&](const AssetList&) {
                events.push_back("failed");
                // Runs while the queue is still inside its own report, so the queue must cope with
                // its lists being emptied under it.
                queue.DisposeAll();
            },
            [&](const AssetList&, float) {
                events.push_back("progress");
                queue.DisposeAll();
            });
        // In the failure round the three slow files are still held back by the server when a.lua
        // reports its 404.
        ASSERT_TRUE(StepUntil([&] { return !events.empty(); }, 2000));
        EXPECT_EQ(queue.RunningCount(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(fromFailure ? 300 : 0));
        Step(100);
        // One event in total: neither further progress nor a loaded or failed report may follow
        // the disposal.
        EXPECT_EQ(events, std::vector<std::string>{fromFailure ? "failed" : "progress"});
        EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
        EXPECT_EQ(ItemChildren(), 0);
    }
}

TEST_F(QueueTest, EmptyGroupIsLoadedAtOnce) {
    GroupRecord group;
    group.Load(DownloadSingleFiles::Instance(), {});
    // No frame is stepped here, so the report comes from inside LoadGroup, and without a progress
    // event before it.
    EXPECT_EQ(group.events, std::vector<std::string>{"loaded"});
}

}  // namespace
}  // namespace transfer_test
