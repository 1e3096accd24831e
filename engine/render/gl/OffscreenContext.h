#pragma once
// An OpenGL 3.3 core context without a window or display: EGL on Mesa's surfaceless platform.
// The tests, the benchmarks and `vanta-host --screenshot` without a window draw through it; the
// renderer draws into its own frame buffer, so no surface is needed.
#include <memory>
#include <string>

namespace vanta::gl {

class OffscreenContext {
public:
    // Creates the context and makes it current on the calling thread. Nothing, with the reason in
    // `error`, when EGL, the surfaceless platform or a 3.3 core context is not available.
    static std::unique_ptr<OffscreenContext> Create(std::string& error);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool MakeCurrent();

    struct Impl;
    explicit OffscreenContext(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta::gl
