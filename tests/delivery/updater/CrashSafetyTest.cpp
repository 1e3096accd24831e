// An update killed at any moment, or whose writes fail, leaves content that is whole: every file the
// installed list names matches it, and the next run converges to the server's version without
// leaving temporary files. The update runs in a real child process (this test executable, running
// the disabled UpdateChild test).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "delivery/updater/FileList.h"
#include "engine/core/Application.h"
#include "runtime/Util.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

extern char** environ;

namespace delivery::test {
namespace {

namespace fs = std::filesystem;

// The child: one update of "mainapp" into VANTA_CHILD_DATA from VANTA_CHILD_SERVER; exits 0 only
// when it completed, or found nothing left to do (a run before it completed and only a write it can
// do without, such as the folder stamps beside the list, failed).
class UpdateChild : public DeliveryFixture {};

TEST_F(UpdateChild, DISABLED_RunsOneUpdate) {
    const char* data = std::getenv("VANTA_CHILD_DATA");
    const char* url = std::getenv("VANTA_CHILD_SERVER");
    if (!data || !url) GTEST_SKIP() << "run by CrashSafetyTest";
    vanta::App().persistentDataPath = data;
    auto& deployment = ContentDeployment::Current();
    deployment.storageHostUrl = deployment.globalCdnUrl = deployment.chinaCdnUrl = url;
    LuaFramework::AppConst::config.wrapVersion = 12;
    std::vector<std::string> events;
    auto& updater = AppUpdateAndDownloader::Instance();
    updater.OnComplete = [&](const std::string& app) { events.push_back("complete " + app); };
    updater.OnFail = [&](const std::string& app) { events.push_back("fail " + app); };
    updater.OnNoUpdate = [&] { events.push_back("no update"); };
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(RunUntil([&] { return !events.empty(); }, 200000));
    EXPECT_TRUE(events.front() == "complete mainapp" || events.front() == "no update") << events.front();
}

class CrashSafetyTest : public DeliveryFixture {
protected:
    static Files Version(const std::string& tag, std::size_t count, std::size_t size) {
        Files files;
        for (std::size_t i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "mainapp/f%03zu.vanta3d", i);
            files[name] = tag + IncompressibleText(size + i, static_cast<unsigned>(i + 1));
        }
        return files;
    }
    void Install(const Files& files) {
        std::error_code ignored;
        for (auto& entry : fs::directory_iterator(Writable())) fs::remove_all(entry.path(), ignored);
        for (auto& [path, contents] : files) WriteText(Writable(path), contents);
        WriteText(Writable("mainapp.txt"), ListOf(files));
    }
    pid_t Spawn(const std::map<std::string, std::string>& extra) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::map<std::string, std::string> vars = extra;
        vars["VANTA_CHILD_DATA"] = Writable().string();
        vars["VANTA_CHILD_SERVER"] = server.BaseUrl() + "/";
        // The child's own scratch folders go where this test removes them, also after a kill.
        vars["TMPDIR"] = scratch.string();
        if (vars.contains("LD_PRELOAD")) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            vars["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        }
        for (auto& [key, value] : vars) {
            std::erase_if(env, [&](const std::string& e) { return e.rfind(key + "=", 0) == 0; });
            env.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=UpdateChild.DISABLED_RunsOneUpdate";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        return pid;
    }
    // The exit status, or -1 for a child that did not exit normally.
    static int Wait(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // Every file the installed list names is there with the bytes the list says.
    void ExpectWhole() {
        for (auto& [path, md5] : ReadInstalledList(Writable("mainapp.txt"))) {
            std::string actual;
            try {
                actual = LuaFramework::Util::md5file(Writable(path));
            } catch (const std::exception&) {
            }
            EXPECT_EQ(actual, md5) << path;
        }
    }
    void ExpectConverged(const Files& files) {
        EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(files));
        for (auto& [path, contents] : files) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
        for (auto& entry : fs::recursive_directory_iterator(Writable())) {
            const std::string name = entry.path().filename().string();
            const bool temporary = name.ends_with("_") || name.ends_with(".part") || name.ends_with(".writing") ||
                                   name == kTemporaryFilesRecord;
            EXPECT_FALSE(temporary) << entry.path();
        }
    }

    fs::path scratch = Writable("../child-tmp");
    CrashSafetyTest() { fs::create_directories(scratch); }
};

TEST_F(CrashSafetyTest, AnUpdateKilledAtRandomMomentsConvergesWithAWholeListAndNoTemporaryFile) {
    Install(Version("old", 200, 3000));
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> delayMs(5, 600);
    Files after;
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // Each round the server has changed again, so that every kill lands in an update that has
        // work to do (fetching, swapping in or writing the list), whatever the last one finished.
        after = Version("v" + std::to_string(kill), 200, 3000);
        Publish("mainapp", 12, after);
        const pid_t child = Spawn({});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        Wait(child);
        ExpectWhole();
    }
    ASSERT_EQ(Wait(Spawn({})), 0);
    ExpectConverged(after);
}

TEST_F(CrashSafetyTest, WritesThatFailWithEnospcOrEioAtAnyStepKeepTheOldContentWholeAndReportTheFailure) {
    const Files before = Version("old", 4, 100);
    Files after = Version("new", 4, 100);
    after["mainapp/added.vanta3d"] = "added";
    Publish("mainapp", 12, after);
    const fs::path counted = scratch / "calls";
    for (const char* error : {"ENOSPC", "EIO"}) {
        for (int at = 1; at < 200; ++at) {
            SCOPED_TRACE(std::string(error) + " at call " + std::to_string(at));
            Install(before);
            fs::remove(counted);
            const int status = Wait(Spawn({{"LD_PRELOAD", VANTA_IO_FAULT_SHIM},
                                           {"VANTA_IO_FAULT_DIR", fs::canonical(Writable()).string()},
                                           {"VANTA_IO_FAULT_AT", std::to_string(at)},
                                           {"VANTA_IO_FAULT_ERRNO", error},
                                           {"VANTA_IO_FAULT_COUNT_FILE", counted.string()}}));
            const long calls = std::stol("0" + ReadText(counted));
            if (calls < at) {
                // Every step has had its fault: this run saw none.
                EXPECT_EQ(status, 0);
                ExpectConverged(after);
                break;
            }
            // Either the update failed and said so, or the failed write was one it can do
            // without (the temporary-files record) and it completed.
            ASSERT_TRUE(status == 0 || status == 1) << status;
            ExpectWhole();
            const auto installed = ReadInstalledList(Writable("mainapp.txt"));
            if (status == 1) {
                for (auto& [path, md5] : installed) EXPECT_EQ(md5, LuaFramework::Util::md5(before.contains(path) ? before.at(path) : after.at(path)));
            }
            // And the next run, with writes working again, converges.
            ASSERT_EQ(Wait(Spawn({})), 0);
            ExpectConverged(after);
        }
    }
}

}  // namespace
}  // namespace delivery::test
