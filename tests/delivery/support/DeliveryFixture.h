#pragma once
// A phone's view of content delivery for tests: an engine on a manual clock, a real content server
// on loopback with the deployment pointing at it, fresh writable and packaged folders, and helpers
// that publish packages into the server's layout.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "native/fake/FakeJavaBridge.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineHarness.h"

namespace delivery::test {

using Files = std::map<std::string, std::string>;  // path -> contents

// A full disk, as far as this process sees it: while it lives no file may grow beyond `bytes`
// (writes past that fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t savedLimit_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// `size` bytes that no compressor can shrink.
std::string IncompressibleText(std::size_t size, unsigned seed = 1);

class DeliveryFixture : public vanta::test::EngineHarness {
protected:
    DeliveryFixture();
    ~DeliveryFixture() override;

    // The server folder of a version root: "file/kivra314/android/production/12/".
    std::string RootPath(int version) const;
    // Writes the files, their list (app + ".txt") and a whole-package archive with its
    // description (app + ".zip", app + ".zip.txt": also the availability probe).
    void Publish(const std::string& app, int version, const Files& files);
    // Writes an archive of `files` and its description next to it under the version root.
    void PublishArchive(int version, const std::string& archiveName, const Files& files);
    static std::string ListOf(const Files& files, const std::string& lineEnd = "\n");

    std::filesystem::path Writable(const std::string& relative = "") const { return writable_ / relative; }
    std::filesystem::path Streaming(const std::string& relative = "") const { return streaming_ / relative; }
    static std::string ReadText(const std::filesystem::path& file);
    void WriteText(const std::filesystem::path& file, const std::string& text) const;
    static std::vector<std::uint8_t> ZipOf(const Files& files);

    // Steps until the condition holds, at most maxFrames frames of 1/60 s. Each frame also lets a
    // little real time pass, so work on worker threads (unpacking) keeps pace with the clock.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 5000);

    // Analytics events sent through the native layer, by name, in order.
    std::vector<std::string> AnalyticsEvents() const;

    vanta::test::ContentServer server;
    // The phone's native layer: answers zero values unless scripted.
    std::shared_ptr<vanta::FakeJavaBridge> native = std::make_shared<vanta::FakeJavaBridge>();

private:
    std::unique_ptr<vanta::Application> savedApp_;
    std::filesystem::path base_;
    std::filesystem::path writable_;
    std::filesystem::path streaming_;
};

}  // namespace delivery::test
