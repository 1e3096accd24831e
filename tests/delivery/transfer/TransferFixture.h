#pragma once
// A fresh engine on the manual clock, a loopback content server and an empty local folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineHarness.h"

namespace transfer_test {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Log lines with the frame they were written in.
class FrameLog {
public:
    FrameLog() {
        id_ = vanta::Log::Subscribe(
            [this](const vanta::LogLine& line) { lines_.emplace_back(vanta::Time::frameCount(), line.text); });
    }
    ~FrameLog() { vanta::Log::Unsubscribe(id_); }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    void Clear() { lines_.clear(); }

    // Frames of the lines that start with `prefix`, in order.
    std::vector<int> FramesOf(const std::string& prefix) const {
        std::vector<int> frames;
        for (auto& [frame, text] : lines_)
            if (text.rfind(prefix, 0) == 0) frames.push_back(frame);
        return frames;
    }
    // The frame of the first line equal to `text`, or -1.
    int FrameOf(const std::string& text) const {
        for (auto& [frame, line] : lines_)
            if (line == text) return frame;
        return -1;
    }
    // The texts after `prefix` of the lines that start with it, in order.
    std::vector<std::string> Suffixes(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& [frame, text] : lines_)
            if (text.rfind(prefix, 0) == 0) out.push_back(text.substr(prefix.size()));
        return out;
    }

private:
    vanta::Log::SubscriptionId id_;
    std::vector<std::pair<int, std::string>> lines_;
};

class TransferTest : public vanta::test::EngineHarness {
protected:
    TransferTest() {
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        std::string pattern = (fs::temp_directory_path() / "vanta-transfer-XXXXXX").string();
        if (::mkdtemp(pattern.data())) local_ = pattern;
    }
    ~TransferTest() override {
        vanta::WebRequest::SetPollWaitMilliseconds(0);
        std::error_code error;
        fs::remove_all(local_, error);
    }

    // A path inside the local folder.
    std::string Local(const std::string& relative) const { return (local_ / relative).string(); }
    const fs::path& localRoot() const { return local_; }

    // Steps frames, asking the object once per frame as a waiting routine would; true when the
    // wait ended within maxFrames.
    bool WaitFor(vanta::WaitObject& object, int maxFrames = 2000) {
        return StepUntil([&] { return !object.keepWaiting(); }, maxFrames);
    }

    vanta::test::ContentServer server;

private:
    fs::path local_;
};

}  // namespace transfer_test
