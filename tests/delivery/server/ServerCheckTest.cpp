/*
 * Checks how the content server list is turned into paths and queries, and how one entry of it is
 * chosen by probing a real loopback server. A small routine awaits the check and then sets a flag,
 * while the test steps frames until that flag appears. Tests first set the list, then script
 * files, faults or native answers, and run the check last, because it reads them while it runs.
 * Server request counts and log lines show which entries were tried and how often.
 */
#include <gtest/gtest.h>

#include "delivery/server/ContentServerState.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;

// Adds nothing to Behaviour: it gives the scene object a component on which a routine can be
// started.
class Runner : public vanta::Behaviour {};

class ServerCheckTest : public DeliveryFixture {
protected:
    ServerCheckTest() : runner(vanta::SceneObject::Create("Runner").AddComponent<Runner>()) {}

    // Runs the check for "mainapp" version 12; returns whether it finished within the frames.
    bool Check(bool& answered) {
        // Cleared first, or a second check in the same test would count as finished before its
        // first frame.
        finished = false;
        runner.StartRoutine(CheckThenMark(answered));
        // 2000 frames of 1/60 s are about 33 s of engine time, enough for the slowest case here,
        // which needs 18 s.
        return RunUntil([this] { return finished; }, 2000);
    }
    vanta::Routine CheckThenMark(bool& answered) {
        // The routine keeps a reference to the caller's bool across frames, so that variable must
        // outlive the check.
        co_await state.CheckURL("mainapp", 12, ContentServerState::Probe::PackageArchiveDescription, answered);
        // Reached whether or not a server answered; the outcome is in answered, and finished says
        // just that the check ended.
        finished = true;
    }

    Runner& runner;
    ContentServerState state;
    bool finished = false;
};

TEST_F(ServerCheckTest, UrlLayoutFollowsPlatformModeSlashAndSuffix) {
    state.SetConfigUrl({ConfigUrls("http://h/", "/", "")});
    // The root carries no host: platform, then mode, then version.
    EXPECT_EQ(state.GetResRootPath(12), "android/production/12/");
    AppConst::DebugMode = true;
    EXPECT_EQ(state.GetResRootPath(12), "android/test/12/");
    vanta::App().platform = vanta::PlatformKind::Desktop;
    // Desktop shares the ios folder, and the mode set above still applies.
    EXPECT_EQ(state.GetResRootPath(3), "ios/test/3/");
    // A doubled slash collapses into one before the separator is put in.
    EXPECT_EQ(state.EncodeURL("a//b/c.txt"), "a/b/c.txt");
    EXPECT_EQ(state.Query("ran=1"), "?ran=1");
    EXPECT_EQ(state.SuffixQuery(), "");

    state.SetConfigUrl({ConfigUrls("http://h/", "%2F", "key=v")});
    // With "%2F" as separator the five slashes of the input, two of them adjacent, become four
    // separators.
    EXPECT_EQ(state.EncodeURL("android/production/12//mainapp.txt"), "android%2Fproduction%2F12%2Fmainapp.txt");
    // The entry's suffix comes ahead of the request's own parameter, joined by "&"; without a
    // suffix the "?" is followed directly by the parameter, as above.
    EXPECT_EQ(state.Query("ran=1"), "?key=v&ran=1");
    EXPECT_EQ(state.SuffixQuery(), "?key=v");
}

TEST_F(ServerCheckTest, A404EntryIsTriedThreeTimesASecondApartThenTheNextAnswers) {
    std::string first = server.BaseUrl() + "/first/";
    std::string second = server.BaseUrl() + "/second/";
    state.SetConfigUrl({ConfigUrls(first, "/", ""), ConfigUrls(second, "/", "")});
    // Published under the second entry alone, so the first one answers 404 to its probes.
    server.WriteFile("second/android/production/12/mainapp.zip.txt", "x|1");
    bool answered = false;
    double start = vanta::Time::time();
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(state.current().url, second);
    EXPECT_EQ(server.RequestCount("/first/android/production/12/mainapp.zip.txt"), 3u);
    EXPECT_EQ(server.RequestCount("/second/android/production/12/mainapp.zip.txt"), 1u);
    // Three failures with a one-second pause after each give 3 s; the millisecond of slack allows
    // for rounding in the summed frame times.
    EXPECT_GE(vanta::Time::time() - start, 3.0 - 1e-3) << "a one-second pause after each failed attempt";
    // Three attempts on the first entry and one on the second, with one log line per attempt.
    EXPECT_EQ(log.Count("CheckURL:"), 4);
    EXPECT_TRUE(log.Contains("Download From:" + second));
}

TEST_F(ServerCheckTest, AnEntryThatAnswersAtTheSecondAttemptBecomesCurrent) {
    std::string first = server.BaseUrl() + "/first/";
    state.SetConfigUrl({ConfigUrls(first, "/", ""), ConfigUrls(server.BaseUrl() + "/never/", "/", "")});
    server.WriteFile("first/android/production/12/mainapp.zip.txt", "x|1");
    vanta::test::ServerFault once;
    once.status = 500;
    // The fault is used up by the first request, so the second attempt gets the file.
    once.times = 1;
    server.SetFault("/first/android/production/12/mainapp.zip.txt", once);
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(server.RequestCount("/first/android/production/12/mainapp.zip.txt"), 2u);
    // The check stops at the first entry that answers and leaves later ones alone.
    EXPECT_EQ(server.RequestCount("/never/android/production/12/mainapp.zip.txt"), 0u);
}

TEST_F(ServerCheckTest, ASlashEntryProbesItsEncodedPathWithItsSuffix) {
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/enc/", "_", "token=abc")});
    // The separator "_" turns the nested path into one flat file name inside the enc folder.
    server.WriteFile("enc/android_production_12_mainapp.zip.txt", "x|1");
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/enc/android_production_12_mainapp.zip.txt");
    EXPECT_EQ(requests.back().query, "token=abc");
}

TEST_F(ServerCheckTest, NoAnsweringEntryAndAnEmptyListBothFail) {
    // The entry with an empty url comes first and must not keep the check from reaching the next
    // one.
    state.SetConfigUrl({ConfigUrls("", "/", ""), ConfigUrls(server.BaseUrl() + "/none/", "/", "")});
    // Starts as true so that the check has to write false itself; an untouched flag would fail the
    // test.
    bool answered = true;
    ASSERT_TRUE(Check(answered));
    EXPECT_FALSE(answered);
    EXPECT_EQ(server.RequestCount("/none/android/production/12/mainapp.zip.txt"), 3u);
    state.SetConfigUrl({});
    // Set again because the previous check left it false.
    answered = true;
    ASSERT_TRUE(Check(answered));
    EXPECT_FALSE(answered);
}

TEST_F(ServerCheckTest, AServerThatNeverAnswersTimesOutAfterFiveSeconds) {
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/hang/", "/", "")});
    vanta::test::ServerFault hang;
    hang.neverAnswer = true;
    server.SetFault("/hang/android/production/12/mainapp.zip.txt", hang);
    bool answered = true;
    double start = vanta::Time::unscaledTime();
    ASSERT_TRUE(Check(answered));
    EXPECT_FALSE(answered);
    // Three attempts of a 5 s timeout plus a 1 s pause make 18 s. The clock advances in frames,
    // hence the tolerance.
    EXPECT_NEAR(vanta::Time::unscaledTime() - start, 3 * (5.0 + 1.0), 0.2);
}

TEST_F(ServerCheckTest, TheBuiltInListPointsAtTheDeployment) {
    auto list = ContentServerState::BuiltInList();
    ASSERT_EQ(list.size(), 2u);
    // The fixture sets the storage host to the server's base address; the folder after it is the
    // one RootPath publishes into.
    EXPECT_EQ(list[0].url, server.BaseUrl() + "/file/kivra314/");
    EXPECT_EQ(list[1].url, server.BaseUrl() + "/global/");
    EXPECT_EQ(list[0].slash, "/");
}

}  // namespace
}  // namespace delivery::test

namespace delivery::test {
namespace {

const std::string kInternal = "com.common.android.InternalInterfaceManager";

// Same fixture under a second suite name; these tests script what the native layer returns for the
// url list.
class RemoteConfigTest : public ServerCheckTest {};

TEST_F(RemoteConfigTest, TheSdkListReplacesTheBuiltInOneAtEachCheck) {
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/builtin/", "/", "")});
    // The unknown key "extra" must not make the list unreadable.
    native->Answer(kInternal, "getMainAppDynamicUrls",
                   std::string(R"({"urls": [{"url": ")" + server.BaseUrl() + R"(/remote/", "slash": "/", "suffix": ""}],
                                   "test_urls": [], "extra": 1})"));
    server.WriteFile("remote/android/production/12/mainapp.zip.txt", "x|1");
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(state.current().url, server.BaseUrl() + "/remote/");
    // The built-in entry was replaced before the first probe, so it gets no request at all.
    EXPECT_EQ(server.RequestCount("/builtin/android/production/12/mainapp.zip.txt"), 0u);
    EXPECT_TRUE(state.remoteConfig().test_urls.empty());
}

TEST_F(RemoteConfigTest, AMalformedListIsLoggedAndTheOldListsStay) {
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/builtin/", "/", "")});
    native->Answer(kInternal, "getMainAppDynamicUrls", std::string("{not json"));
    server.WriteFile("builtin/android/production/12/mainapp.zip.txt", "x|1");
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    // A single unreadable answer leaves two lines with this marker.
    EXPECT_EQ(log.Count("============RemoteConfig Error=============="), 2);
    EXPECT_TRUE(log.Contains("{not json"));
}

TEST_F(RemoteConfigTest, TestLocalUrlNeverAsksTheSdk) {
    AppConst::config.testLocalUrl = true;
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/builtin/", "/", "")});
    // A ready answer that must stay unused: the empty call record below proves the native layer
    // was not asked.
    native->Answer(kInternal, "getMainAppDynamicUrls", std::string(R"({"urls": [], "test_urls": []})"));
    server.WriteFile("builtin/android/production/12/mainapp.zip.txt", "x|1");
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(native->CallsTo("getMainAppDynamicUrls").empty());
}

TEST_F(RemoteConfigTest, DebugModeUsesTheTestListAndToastsTheChosenServer) {
    // Set here because the fixture turned debug mode off. No native list is scripted, so the list
    // set below has to serve this mode too.
    AppConst::DebugMode = true;
    state.SetConfigUrl({ConfigUrls(server.BaseUrl() + "/builtin/", "/", "")});
    server.WriteFile("builtin/android/test/12/mainapp.zip.txt", "x|1");
    bool answered = false;
    ASSERT_TRUE(Check(answered));
    EXPECT_TRUE(answered);
    auto toasts = native->CallsTo("makeToast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(std::get<std::string>(toasts.front().args.front()), "Download From:" + server.BaseUrl() + "/builtin/");
}

}  // namespace
}  // namespace delivery::test
