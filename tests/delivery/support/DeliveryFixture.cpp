/*
 * Builds a complete delivery setting for each test and takes it down again: temporary folders, a
 * fake native bridge, Android application settings and a deployment aimed at the loopback server.
 * The constructor saves the global application state before changing it, and the destructor writes
 * it back and deletes the folders. The publishing helpers build on one another, from zipping files
 * and hashing the bytes to writing archive and description under one version root. A separate
 * guard caps file growth for the whole process while it lives.
 */
#include "tests/delivery/support/DeliveryFixture.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

#include "delivery/server/Deployment.h"
#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "engine/io/ZipWriter.h"
#include "engine/net/WebRequest.h"
#include "native/JavaBridge.h"
#include "runtime/Util.h"
#include "config/AppConst.h"

namespace delivery::test {

namespace fs = std::filesystem;

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedLimit_ = limit.rlim_cur;
    // By default SIGXFSZ ends the process, so it is ignored before the lower limit takes effect.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit drops; the hard one stays, which lets the destructor raise it again
    // without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
    // The limit goes back up before the signal handler returns, so no write can hit the cap with
    // the default action in place.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

std::string IncompressibleText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    // Keeps the low byte of each draw. The generator's sequence is fixed by the standard, so the
    // same seed gives the same text everywhere.
    for (auto& c : text) c = static_cast<char>(random());
    return text;
}

DeliveryFixture::DeliveryFixture() {
    std::random_device random;
    base_ = fs::temp_directory_path() / ("vanta-delivery-" + std::to_string(random()) + std::to_string(random()));
    writable_ = base_ / "data";
    streaming_ = base_ / "streaming";
    fs::create_directories(writable_);
    fs::create_directories(streaming_);
    vanta::SetJavaBridge(native);
    // A copy of the whole object, taken before the first change below, so the destructor can
    // restore it in one assignment.
    savedApp_ = std::make_unique<vanta::Application>(vanta::App());
    auto& app = vanta::App();
    app.internetReachability = vanta::Reachability::ViaLocalAreaNetwork;
    app.systemLanguage = "English";
    app.platform = vanta::PlatformKind::Android;
    app.persistentDataPath = writable_;
    app.streamingAssetsPath = streaming_;
    app.temporaryCachePath = base_ / "cache";
    vanta::Settings::ResetCurrent();
    LuaFramework::AppConst::Reset();
    // Must follow Reset, which would otherwise undo both modes.
    LuaFramework::AppConst::UpdateMode = true;
    LuaFramework::AppConst::DebugMode = false;
    auto& deployment = ContentDeployment::Current();
    // Assigned from a fresh object first, so nothing an earlier test set in this shared deployment
    // survives.
    deployment = ContentDeployment{};
    deployment.storageHostUrl = server.BaseUrl() + "/";
    deployment.globalCdnUrl = server.BaseUrl() + "/global/";
    deployment.chinaCdnUrl = server.BaseUrl() + "/cn/";
    // Loopback answers arrive between frames of the manual clock.
    vanta::WebRequest::SetPollWaitMilliseconds(2);
}

DeliveryFixture::~DeliveryFixture() {
    vanta::WebRequest::SetPollWaitMilliseconds(0);
    vanta::SetJavaBridge(nullptr);
    vanta::App() = *savedApp_;
    vanta::Settings::ResetCurrent();
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(base_, ec);
}

bool DeliveryFixture::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        // Tested before each frame and once more after the last, so even maxFrames of 0 evaluates
        // the condition once.
        if (condition()) return true;
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return condition();
}

std::vector<std::string> DeliveryFixture::AnalyticsEvents() const {
    std::vector<std::string> names;
    for (auto& call : native->CallsTo("sendEventByMap")) {
        // The event name is expected as the first argument and as text; std::get throws for
        // another type.
        if (!call.args.empty()) names.push_back(std::get<std::string>(call.args.front()));
    }
    return names;
}

std::string DeliveryFixture::RootPath(int version) const {
    // Fixed to android and production: a test that switches platform or debug mode has to write
    // its server files itself.
    return "file/kivra314/android/production/" + std::to_string(version) + "/";
}

std::string DeliveryFixture::ListOf(const Files& files, const std::string& lineEnd) {
    std::string list;
    // Files is a sorted map, so lines come in path order, such as "a.lua|<md5>" before
    // "b.lua|<md5>". The last line gets lineEnd too.
    for (auto& [path, contents] : files) list += path + "|" + LuaFramework::Util::md5(contents) + lineEnd;
    return list;
}

std::vector<std::uint8_t> DeliveryFixture::ZipOf(const Files& files) {
    vanta::ZipWriter writer;
    for (auto& [path, contents] : files) writer.AddText(path, contents);
    // The writer needs a path, so the archive passes through a randomly named file that is removed
    // once it has been read.
    fs::path temp = fs::temp_directory_path() / ("vanta-zip-" + std::to_string(std::random_device{}()) + ".zip");
    writer.WriteTo(temp);
    std::ifstream in(temp, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(temp);
    return bytes;
}

void DeliveryFixture::PublishArchive(int version, const std::string& archiveName, const Files& files) {
    auto bytes = ZipOf(files);
    std::string root = RootPath(version);
    server.WriteFile(root + archiveName, bytes);
    // The string takes the bytes unchanged, zeros included, so the digest covers the exact
    // archive.
    std::string text(bytes.begin(), bytes.end());
    // The description is "<md5>|<size in bytes>", with no line end.
    server.WriteFile(root + archiveName + ".txt", LuaFramework::Util::md5(text) + "|" + std::to_string(bytes.size()));
}

void DeliveryFixture::Publish(const std::string& app, int version, const Files& files) {
    std::string root = RootPath(version);
    for (auto& [path, contents] : files) server.WriteFile(root + path, contents);
    server.WriteFile(root + app + ".txt", ListOf(files));
    PublishArchive(version, app + ".zip", files);
}

std::string DeliveryFixture::ReadText(const fs::path& file) {
    // A missing file reads as an empty string, so callers cannot tell it from an empty file.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DeliveryFixture::WriteText(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

}  // namespace delivery::test
