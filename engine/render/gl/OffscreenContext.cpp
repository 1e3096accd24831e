/*
 * Opens a surfaceless EGL display, builds an OpenGL 3.3 core context on it and makes that current
 * with no draw or read surface. Create collects the handles in an Impl as it goes, so an early
 * return releases whatever exists so far, with the reason left in the error text. MakeCurrent can
 * bind the finished context again later.
 */
#include "engine/render/gl/OffscreenContext.h"

#include <epoxy/egl.h>

#include <cstring>

namespace vanta::gl {

struct OffscreenContext::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    // Releases the context before destroying it, since EGL puts off the destruction of a context
    // that is still current. Without a display there is nothing to undo, so a half-built Impl can
    // be dropped at each step of Create.
    ~Impl() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
    }
};

namespace {

std::string EglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Matches whole space-separated names, because strstr also finds a name inside a longer one.
// Looking for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by
// '_' and skipped, the second ends the string and counts. A null list holds nothing.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        bool startOk = at == list || at[-1] == ' ';
        bool endOk = at[length] == ' ' || at[length] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

OffscreenContext::OffscreenContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OffscreenContext::~OffscreenContext() = default;

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string& error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); is Mesa's libegl-mesa0 installed?";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (impl->display == EGL_NO_DISPLAY) {
        error = EglErrorText("eglGetPlatformDisplayEXT(surfaceless)");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(impl->display, &major, &minor)) {
        // Cleared so the destructor does not terminate a display that was not initialised. The
        // assignment makes no EGL call, so the error code read next is still eglInitialize's.
        impl->display = EGL_NO_DISPLAY;
        error = EglErrorText("eglInitialize");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = EglErrorText("eglBindAPI(OpenGL)");
        return nullptr;
    }
    // The default surface type asks for windows, which the surfaceless platform has none of.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(impl->display, configAttributes, &config, 1, &configCount) || configCount == 0) {
        error = EglErrorText("eglChooseConfig(OpenGL)");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    impl->context = eglCreateContext(impl->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (impl->context == EGL_NO_CONTEXT) {
        error = EglErrorText("eglCreateContext(OpenGL 3.3 core)");
        return nullptr;
    }
    auto context = std::make_unique<OffscreenContext>(std::move(impl));
    if (!context->MakeCurrent()) {
        error = EglErrorText("eglMakeCurrent(surfaceless)");
        return nullptr;
    }
    return context;
}

bool OffscreenContext::MakeCurrent() {
    return eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, impl_->context) == EGL_TRUE;
}

}  // namespace vanta::gl
