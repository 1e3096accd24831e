#pragma once
// The Java bridge over JNI. Only this file pair sees JNI; every other layer sees JavaBridge.h.
//
// Desktop: joins the JVM already running in the process, or creates one through libjvm (opened on
// the first call, so a process that never asks for a bridge never loads the JVM) with the
// given class path (a process can hold one JVM, created once and never destroyed).
// Device: wraps the JavaVM the app's Java side hands over.
//
// Any thread may call: a thread the JVM does not know is attached on its first call (as a daemon,
// so it never holds the JVM up) and detached when it ends. Classes are opened through the class
// loader captured at construction, so threads attached from native code find the app's classes too.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/JavaBridge.h"

struct JavaVM_;  // jni.h's JavaVM, kept opaque here.

namespace vanta {

struct JvmOptions {
    std::vector<std::string> classPath;
    // Extra JVM options, e.g. "-Dvanta.scenario=/path/scenario.json".
    std::vector<std::string> options;
};

class JniJavaBridge final : public JavaBridge {
public:
    static JavaResult<std::shared_ptr<JniJavaBridge>> CreateOrAttachDesktop(const JvmOptions& options);
    // Call on a thread whose context class loader sees the app's classes (the app's main thread).
    static JavaResult<std::shared_ptr<JniJavaBridge>> FromJavaVM(JavaVM_* javaVM);

    ~JniJavaBridge() override;
    JniJavaBridge(const JniJavaBridge&) = delete;
    JniJavaBridge& operator=(const JniJavaBridge&) = delete;

    JavaResult<JavaClassRef> FindClass(std::string_view dottedName) override;
    JavaResult<JavaObjectRef> GetStaticObjectField(const JavaClassRef& javaClass, std::string_view fieldName) override;
    JavaResult<JavaValue> CallMethod(const JavaObjectRef& target, std::string_view method, const JavaArgs& args,
                                     JavaResultKind result) override;
    JavaResult<JavaValue> CallStaticMethod(const JavaClassRef& javaClass, std::string_view method,
                                           const JavaArgs& args, JavaResultKind result) override;

    // Binds the static native method `sendMessage(String object, String method, String payload)` of
    // the given class to vanta::SendMessage::Post, so Java can call the host back from any thread.
    JavaStatus RegisterSendMessageNative(std::string_view dottedClassName);

    // True when this bridge created the JVM rather than joining one.
    bool createdJvm() const;

    struct State;  // opaque: JNI handles; only the factories above can make one
    explicit JniJavaBridge(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// The class whose native `sendMessage` the reference native layer calls back through.
inline constexpr std::string_view kReferenceCallbackClass = "com.vanta.reference.NativeBridge";

}  // namespace vanta
