/*
 * Starts or joins a desktop JVM with the reference jar on its class path, then binds the jar's
 * callback class to SendMessage, passing a failure at either step on as a JavaError.
 */
#include "native/ReferenceNativeLayer.h"

#include <cstdlib>

#include "native/jni/JniJavaBridge.h"

namespace vanta {

std::string ReferenceNativeJarPath() {
    // A variable set to an empty string counts as unset.
    if (const char* path = std::getenv("VANTA_NATIVE_JAR"); path != nullptr && *path != '\0') return path;
    return VANTA_REFERENCE_NATIVE_JAR;
}

JavaResult<std::shared_ptr<JavaBridge>> StartReferenceNativeLayer(const std::string& scenarioPath,
                                                                  std::vector<std::string> jvmOptions) {
    JvmOptions options;
    options.classPath.push_back(ReferenceNativeJarPath());
    if (!scenarioPath.empty()) options.options.push_back("-Dvanta.scenario=" + scenarioPath);
    // Caller options come last; with a JVM already running, none of these options take effect.
    options.options.insert(options.options.end(), jvmOptions.begin(), jvmOptions.end());
    auto bridge = JniJavaBridge::CreateOrAttachDesktop(options);
    if (!bridge) return JavaError{bridge.error()};
    auto registered = bridge.value()->RegisterSendMessageNative(kReferenceCallbackClass);
    if (!registered) return JavaError{registered.error()};
    return std::shared_ptr<JavaBridge>(bridge.value());
}

}  // namespace vanta
