/*
 * Gives file tests a private directory tree plus helpers to write and read files in it. SetUp
 * copies the global application record before it overwrites four paths in it, and TearDown writes
 * that copy back. A derived fixture that overrides either method has to call the one here as well.
 */
#pragma once
// A fresh folder under the system temp folder per test, with the app's folders pointed into it and
// the log lines of the test collected. Everything is put back afterwards.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace vanta_test {

class UtilTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device device;
        root_ = std::filesystem::temp_directory_path() /
                ("vanta-util-" + std::to_string(device()) + "-" + std::to_string(device()));
        // Only the root is made here; the data, persistent and cache folders do not exist until
        // something creates them.
        std::filesystem::create_directories(root_);
        savedApp_ = vanta::App();
        auto& app = vanta::App();
        app.dataPath = root_ / "data";
        app.streamingAssetsPath = root_ / "data" / "StreamingAssets";
        app.persistentDataPath = root_ / "persistent";
        app.temporaryCachePath = root_ / "cache";
        subscription_ = vanta::Log::Subscribe([this](const vanta::LogLine& line) { lines_.push_back(line); });
    }

    void TearDown() override {
        // The subscriber captures this, so it has to go before lines_ is destroyed.
        vanta::Log::Unsubscribe(subscription_);
        vanta::App() = savedApp_;
        // With an error code remove_all does not throw, so a file that cannot be deleted does not
        // fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& bytes) {
        auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A missing file reads as an empty string, just like an empty one.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::filesystem::path& root() const { return root_; }
    const std::vector<vanta::LogLine>& lines() const { return lines_; }

private:
    std::filesystem::path root_;
    vanta::Application savedApp_;
    vanta::Log::SubscriptionId subscription_ = 0;
    std::vector<vanta::LogLine> lines_;
};

}  // namespace vanta_test
