/*
 * Carries lookups and calls to a real JVM through JNI, and Java's sendMessage callbacks back to
 * SendMessage::Post. The factories find, start or accept a JVM, capture a class loader and keep
 * both in State, which the later methods share. A class lookup goes through that loader and
 * returns a global reference; a call unwraps the reference, boxes the arguments, invokes the
 * method by its JNI signature and turns the result or Java exception into a JavaResult. Lookups
 * and calls first get the calling thread's JNIEnv, since one is valid only on its own thread.
 */
#include "native/jni/JniJavaBridge.h"

#include <dlfcn.h>
#include <jni.h>

#include <string>
#include <utility>

#include "engine/core/SendMessage.h"

namespace vanta {
namespace {

constexpr jint kJniVersion = JNI_VERSION_1_8;

// ---- text conversion: host text is UTF-8, Java strings are UTF-16 ----

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough room for any input: one to three bytes become one unit, four bytes become two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Stays U+FFFD unless a whole sequence decodes; a stray continuation byte matches no
        // branch below and is replaced on its own.
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte >> 5) == 0x6) {
            length = 2;
        } else if ((byte >> 4) == 0xE) {
            length = 3;
        } else if ((byte >> 3) == 0x1E) {
            length = 4;
        }
        if (length > 1) {
            if (i + length > text.size()) {
                // A sequence cut off by the end of the text gives up one byte only: a lone E2 82
                // comes out as two U+FFFD.
                length = 1;
            } else {
                // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3
                // and 4. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
                char32_t value = byte & (0xFF >> (length + 1));
                bool valid = true;
                for (std::size_t k = 1; k < length; ++k) {
                    auto next = static_cast<unsigned char>(text[i + k]);
                    if ((next >> 6) != 0x2) {
                        valid = false;
                        break;
                    }
                    value = (value << 6) | (next & 0x3F);
                }
                // Surrogate code points and values past U+10FFFF are not characters that UTF-16
                // can carry, so they are replaced too.
                if (valid && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                    code = value;
                } else {
                    // Skipping just the lead byte lets decoding resume at the next one, so a valid
                    // character inside or right after a broken sequence is kept.
                    length = 1;
                }
            }
        }
        i += length;
        if (code >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose upper
            // ten bits 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Picks the byte count by range: 0x20AC takes three bytes, E2 82 AC. Surrogates do not arrive
// here, because Utf16ToUtf8 has combined or replaced them by then.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string Utf16ToUtf8(const jchar* chars, jsize length) {
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (jsize i = 0; i < length; ++i) {
        char32_t code = chars[i];
        // The length test comes before the read of the next unit, so a high surrogate at the very
        // end falls to the branch below and becomes U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            // Undoes the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Goes through UTF-16 because JNI's NewStringUTF expects modified UTF-8, which writes zero and
// characters above U+FFFF differently. Returns a local reference, or null with an exception
// pending.
jstring NewJavaString(JNIEnv* env, std::string_view text) {
    std::u16string utf16 = Utf8ToUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

// A null string and one whose characters cannot be read both give empty text, so a caller that
// must tell null apart tests it first, as Invoke does.
std::string FromJavaString(JNIEnv* env, jstring text) {
    if (text == nullptr) return {};
    jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) return {};
    std::string out = Utf16ToUtf8(chars, length);
    env->ReleaseStringChars(text, chars);
    return out;
}

std::string SlashedName(std::string_view dottedName) {
    std::string name(dottedName);
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    return name;
}

// ---- exceptions ----

// Clears a pending Java exception and describes it as "class: message"; empty when none was pending.
std::string TakeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return {};
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before anything else, since JNI allows hardly any calls while an exception is
    // pending; the local reference keeps the throwable for toString.
    env->ExceptionClear();
    std::string text = "unknown Java exception";
    if (jclass throwable = env->FindClass("java/lang/Throwable")) {
        jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
        if (toString != nullptr) {
            auto described = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
            } else if (described != nullptr) {
                text = FromJavaString(env, described);
                env->DeleteLocalRef(described);
            }
        }
        env->DeleteLocalRef(throwable);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(thrown);
    return text;
}

// Also serves failures without an exception, such as a null result; the context then stands alone.
// Leaves no exception pending, so the thread can go on using JNI.
JavaError ErrorFrom(JNIEnv* env, std::string context) {
    std::string thrown = TakeException(env);
    if (thrown.empty()) return JavaError{std::move(context)};
    return JavaError{context + ": " + thrown};
}

// ---- threads and references ----

struct ThreadDetacher {
    JavaVM* vm = nullptr;
    // Runs at thread exit through the thread_local in AcquireEnv; a native thread must not end
    // while still attached.
    ~ThreadDetacher() {
        if (vm != nullptr) vm->DetachCurrentThread();
    }
};

// The calling thread's JNIEnv, attaching the thread (as a daemon) when the JVM does not know it.
JNIEnv* AcquireEnv(JavaVM* vm) {
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    // Already attached, by Java or by an earlier call here. Returning before the detacher is
    // touched means that threads Java owns are not detached by it.
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    // Built only on a thread that this function attached. Being a daemon, such a thread does not
    // hold up the JVM's shutdown.
    thread_local ThreadDetacher detacher;
    detacher.vm = vm;
    return env;
}

class GlobalRef final : public JavaRef::Handle {
public:
    // Takes a global reference of its own, as the local one dies with the surrounding frame and is
    // valid on one thread only.
    GlobalRef(JavaVM* vm, JNIEnv* env, jobject local) : vm_(vm), ref_(env->NewGlobalRef(local)) {}
    ~GlobalRef() override {
        // May run on any thread, also during process exit after this thread's own detach.
        JNIEnv* env = nullptr;
        // Avoids AcquireEnv, whose thread_local detacher may already be destroyed when this runs;
        // a thread attached here is detached again at once.
        jint status = vm_->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
        if (status == JNI_OK) {
            env->DeleteGlobalRef(ref_);
        } else if (status == JNI_EDETACHED &&
                   vm_->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) == JNI_OK) {
            env->DeleteGlobalRef(ref_);
            vm_->DetachCurrentThread();
        }
    }
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    jobject get() const { return ref_; }

private:
    JavaVM* vm_;
    jobject ref_;
};

// Gives null for an empty reference and for a handle of another bridge, such as the fake one,
// which field reads and calls report as an error.
jobject Unwrap(const JavaRef& ref) {
    auto* global = dynamic_cast<const GlobalRef*>(ref.handle());
    return global != nullptr ? global->get() : nullptr;
}

// Local references made during one bridge call are released together when it returns.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {
        // A failed push leaves an OutOfMemoryError pending; it is cleared here, and ok() tells the
        // caller to stop.
        if (!pushed_) TakeException(env);
    }
    ~LocalFrame() {
        // Passing null carries no reference over, so results must be copied or made global before
        // the frame goes out of scope.
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool ok() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

// Bound by RegisterNatives to a static Java method, hence the jclass parameter. Runs on whichever
// Java thread made the call and copies the three strings into C++ text first; a null string
// arrives as empty.
void JNICALL SendMessageNative(JNIEnv* env, jclass, jstring objectName, jstring methodName, jstring payload) {
    SendMessage::Post(FromJavaString(env, objectName), FromJavaString(env, methodName), FromJavaString(env, payload));
}

}  // namespace

struct JniJavaBridge::State {
    JavaVM* vm = nullptr;
    bool createdJvm = false;
    jobject classLoader = nullptr;  // global reference
    jmethodID loadClass = nullptr;
};

namespace {

// Captures the class loader later lookups go through: the thread's context loader, else the system one.
bool CaptureClassLoader(JNIEnv* env, jobject& loaderOut, jmethodID& loadClassOut) {
    LocalFrame frame(env, 8);
    if (!frame.ok()) return false;
    jclass threadClass = env->FindClass("java/lang/Thread");
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    if (threadClass == nullptr || loaderClass == nullptr) {
        TakeException(env);
        return false;
    }
    jmethodID currentThread = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    jmethodID contextLoader = env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
    jmethodID systemLoader = env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    jmethodID loadClass = env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (currentThread == nullptr || contextLoader == nullptr || systemLoader == nullptr || loadClass == nullptr) {
        TakeException(env);
        return false;
    }
    jobject thread = env->CallStaticObjectMethod(threadClass, currentThread);
    jobject loader = thread != nullptr ? env->CallObjectMethod(thread, contextLoader) : nullptr;
    // Drops any exception from the context loader so that the fallback call below may run.
    TakeException(env);
    if (loader == nullptr) loader = env->CallStaticObjectMethod(loaderClass, systemLoader);
    if (loader == nullptr) {
        TakeException(env);
        return false;
    }
    // Set last and only on success, so a failed capture leaves nothing to release. The global
    // reference outlives the frame until ~JniJavaBridge deletes it.
    loaderOut = env->NewGlobalRef(loader);
    loadClassOut = loadClass;
    return true;
}

JavaResult<std::unique_ptr<JniJavaBridge::State>> MakeState(JavaVM* vm, bool created) {
    JNIEnv* env = AcquireEnv(vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    auto state = std::make_unique<JniJavaBridge::State>();
    state->vm = vm;
    state->createdJvm = created;
    if (!CaptureClassLoader(env, state->classLoader, state->loadClass)) {
        return JavaError{"cannot find the JVM's class loader"};
    }
    return state;
}

// Null means a Java step failed, normally with an exception pending for the caller to take. The
// map itself is a local reference in the caller's frame.
jobject NewHashMap(JNIEnv* env, const JavaStringMap& map) {
    jclass hashMapClass = env->FindClass("java/util/HashMap");
    if (hashMapClass == nullptr) return nullptr;
    jmethodID constructor = env->GetMethodID(hashMapClass, "<init>", "()V");
    if (constructor == nullptr) return nullptr;
    jobject hashMap = env->NewObject(hashMapClass, constructor);
    if (hashMap == nullptr) return nullptr;
    // Looked up once per map, not per entry.
    jmethodID put = env->GetMethodID(hashMapClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    if (put == nullptr) return nullptr;
    for (const auto& [key, value] : map.entries) {
        jstring javaKey = NewJavaString(env, key);
        jstring javaValue = NewJavaString(env, value);
        if (javaKey == nullptr || javaValue == nullptr) return nullptr;
        // put hands back the replaced value when a key repeats, so the later entry wins and the
        // old value's local reference is dropped.
        jobject previous = env->CallObjectMethod(hashMap, put, javaKey, javaValue);
        if (env->ExceptionCheck()) return nullptr;
        if (previous != nullptr) env->DeleteLocalRef(previous);
        // Without these deletions a map of 1000 entries would hold 2000 local references until the
        // frame is popped.
        env->DeleteLocalRef(javaKey);
        env->DeleteLocalRef(javaValue);
    }
    env->DeleteLocalRef(hashMapClass);
    return hashMap;
}

// Boxes one argument; false when Java could not make the object (an exception is pending).
struct ArgBoxer {
    JNIEnv* env;
    jvalue& out;
    // Each overload fills the jvalue member that fits its type, picked by std::visit. The JVM
    // reads the member that the method's signature calls for, so these must agree with what
    // JavaSignature writes.
    bool operator()(const std::string& text) const {
        out.l = NewJavaString(env, text);
        return out.l != nullptr;
    }
    bool operator()(std::int32_t number) const {
        out.i = number;
        return true;
    }
    bool operator()(std::int64_t number) const {
        out.j = number;
        return true;
    }
    bool operator()(bool flag) const {
        out.z = flag ? JNI_TRUE : JNI_FALSE;
        return true;
    }
    bool operator()(const JavaStringMap& map) const {
        out.l = NewHashMap(env, map);
        return out.l != nullptr;
    }
};

// Shared by instance and static calls: a non-null staticClass selects the static path, where
// target is unused; otherwise target must be a Java object.
JavaResult<JavaValue> Invoke(JNIEnv* env, jobject target, jclass staticClass, const std::string& owner,
                             std::string_view method, const JavaArgs& args, JavaResultKind resultKind) {
    // The lookup below matches the whole signature, return type included, so a wrong result kind
    // fails as a missing method.
    const std::string signature = JavaSignature(args, resultKind);
    const std::string context = owner + "." + std::string(method) + signature;
    // Capacity grows with the arguments: 16 + 2 * 3 = 22 for three of them. Map entries need no
    // share, as NewHashMap drops their references as it goes.
    LocalFrame frame(env, static_cast<jint>(16 + 2 * args.size()));
    if (!frame.ok()) return JavaError{context + ": out of Java local references"};

    const bool isStatic = staticClass != nullptr;
    // The object's runtime class, so methods that its declared type lacks are found as well.
    jclass javaClass = isStatic ? staticClass : env->GetObjectClass(target);
    const std::string methodName(method);
    jmethodID id = isStatic ? env->GetStaticMethodID(javaClass, methodName.c_str(), signature.c_str())
                            : env->GetMethodID(javaClass, methodName.c_str(), signature.c_str());
    if (id == nullptr) return ErrorFrom(env, context);

    std::vector<jvalue> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!std::visit(ArgBoxer{env, values[i]}, args[i])) {
            return ErrorFrom(env, context + ": cannot box argument " + std::to_string(i + 1));
        }
    }
    const jvalue* argv = values.empty() ? nullptr : values.data();

    JavaValue result;
    switch (resultKind) {
        case JavaResultKind::None:
            isStatic ? env->CallStaticVoidMethodA(javaClass, id, argv) : env->CallVoidMethodA(target, id, argv);
            break;
        case JavaResultKind::Boolean:
            result = (isStatic ? env->CallStaticBooleanMethodA(javaClass, id, argv)
                               : env->CallBooleanMethodA(target, id, argv)) == JNI_TRUE;
            break;
        case JavaResultKind::Int:
            result = static_cast<std::int32_t>(isStatic ? env->CallStaticIntMethodA(javaClass, id, argv)
                                                        : env->CallIntMethodA(target, id, argv));
            break;
        case JavaResultKind::Float:
            result = static_cast<float>(isStatic ? env->CallStaticFloatMethodA(javaClass, id, argv)
                                                 : env->CallFloatMethodA(target, id, argv));
            break;
        case JavaResultKind::String: {
            auto text = static_cast<jstring>(isStatic ? env->CallStaticObjectMethodA(javaClass, id, argv)
                                                      : env->CallObjectMethodA(target, id, argv));
            // Strings must not be read while an exception is pending. A null return leaves result
            // default-constructed, which keeps it apart from an empty string.
            if (!env->ExceptionCheck() && text != nullptr) result = FromJavaString(env, text);
            break;
        }
    }
    // After an exception the value returned by the call means nothing, so the error takes its
    // place.
    if (env->ExceptionCheck()) return ErrorFrom(env, context);
    return result;
}

}  // namespace

JniJavaBridge::JniJavaBridge(std::unique_ptr<State> state) : state_(std::move(state)) {}

JniJavaBridge::~JniJavaBridge() {
    // The JVM itself stays: a process cannot create a second one.
    if (state_->classLoader == nullptr) return;
    // References handed out earlier hold the JavaVM pointer themselves and may outlive the bridge.
    // If no environment can be had, the loader reference is left in place.
    if (JNIEnv* env = AcquireEnv(state_->vm)) env->DeleteGlobalRef(state_->classLoader);
}

namespace {

// The two invocation functions of libjvm. The library is opened only when a desktop bridge is asked
// for: a host without the reference native layer never maps the JVM (a large library whose loading
// was a good part of the start), and a process that Java started finds its own JVM already there.
struct JvmInvocation {
    jint (*getCreatedJavaVMs)(JavaVM**, jsize, jsize*) = nullptr;
    jint (*createJavaVM)(JavaVM**, void**, void*) = nullptr;
    std::string error;
};

// Resolves the functions once; static initialisation makes concurrent first callers wait. The
// outcome is kept either way, so a failed load is not tried again.
const JvmInvocation& Invocation() {
    static const JvmInvocation invocation = [] {
        JvmInvocation found;
        void* library = nullptr;
        if (!dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs")) {
            // Kept open for the life of the process, like the JVM it holds.
            library = dlopen(VANTA_JVM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
            if (!library) {
                const char* reason = dlerror();
                found.error = std::string("cannot load the JVM library ") + VANTA_JVM_LIBRARY + ": " +
                              (reason ? reason : "unknown error");
                return found;
            }
        }
        // Searches the library just opened, or the whole process if the symbol was already there.
        void* scope = library ? library : RTLD_DEFAULT;
        found.getCreatedJavaVMs =
            reinterpret_cast<jint (*)(JavaVM**, jsize, jsize*)>(dlsym(scope, "JNI_GetCreatedJavaVMs"));
        found.createJavaVM = reinterpret_cast<jint (*)(JavaVM**, void**, void*)>(dlsym(scope, "JNI_CreateJavaVM"));
        if (!found.getCreatedJavaVMs || !found.createJavaVM) found.error = "the JVM library lacks the JNI invocation functions";
        return found;
    }();
    return invocation;
}

}  // namespace

// Joins a JVM already in the process, in which case the options are ignored; otherwise starts one
// on the calling thread, which JNI_CreateJavaVM leaves attached.
JavaResult<std::shared_ptr<JniJavaBridge>> JniJavaBridge::CreateOrAttachDesktop(const JvmOptions& options) {
    const JvmInvocation& jvm = Invocation();
    if (!jvm.error.empty()) return JavaError{jvm.error};
    JavaVM* vm = nullptr;
    jsize count = 0;
    bool created = false;
    if (jvm.getCreatedJavaVMs(&vm, 1, &count) != JNI_OK || count == 0) {
        // Entries are joined with the Unix separator: a.jar and b.jar give
        // -Djava.class.path=a.jar:b.jar.
        std::string classPath = "-Djava.class.path=";
        for (std::size_t i = 0; i < options.classPath.size(); ++i) {
            if (i > 0) classPath += ':';
            classPath += options.classPath[i];
        }
        std::vector<std::string> texts{classPath, "-Xrs"};  // -Xrs: leave SIGINT/SIGTERM to the host
        texts.insert(texts.end(), options.options.begin(), options.options.end());
        std::vector<JavaVMOption> jvmOptions(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Points into texts, so that vector must stay alive and unchanged until the JVM is
            // created.
            jvmOptions[i].optionString = texts[i].data();
            jvmOptions[i].extraInfo = nullptr;
        }
        JavaVMInitArgs initArgs{};
        initArgs.version = kJniVersion;
        initArgs.nOptions = static_cast<jint>(jvmOptions.size());
        initArgs.options = jvmOptions.data();
        // An option the JVM does not know makes creation fail instead of passing unnoticed.
        initArgs.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        jint status = jvm.createJavaVM(&vm, reinterpret_cast<void**>(&env), &initArgs);
        if (status != JNI_OK) return JavaError{"cannot create the JVM (JNI error " + std::to_string(status) + ")"};
        created = true;
    }
    auto state = MakeState(vm, created);
    if (!state) return JavaError{state.error()};
    return std::make_shared<JniJavaBridge>(std::move(state).value());
}

// Adopts a JVM started elsewhere, so createdJvm() is false. The calling thread matters: its
// context class loader, if it has one, serves the later lookups from all threads.
JavaResult<std::shared_ptr<JniJavaBridge>> JniJavaBridge::FromJavaVM(JavaVM_* javaVM) {
    if (javaVM == nullptr) return JavaError{"no JavaVM given"};
    auto state = MakeState(javaVM, false);
    if (!state) return JavaError{state.error()};
    return std::make_shared<JniJavaBridge>(std::move(state).value());
}

bool JniJavaBridge::createdJvm() const { return state_->createdJvm; }

JavaResult<JavaClassRef> JniJavaBridge::FindClass(std::string_view dottedName) {
    JNIEnv* env = AcquireEnv(state_->vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    LocalFrame frame(env, 4);
    if (!frame.ok()) return JavaError{"out of Java local references"};
    std::string name(dottedName);
    jstring javaName = NewJavaString(env, name);
    if (javaName == nullptr) return ErrorFrom(env, "class " + name);
    // loadClass takes the dotted name as it is, unlike JNI's FindClass, which wants slashes. It
    // does not initialise the class; that waits for the first use.
    jobject found = env->CallObjectMethod(state_->classLoader, state_->loadClass, javaName);
    if (env->ExceptionCheck() || found == nullptr) return ErrorFrom(env, "class " + name);
    return JavaClassRef(std::make_shared<GlobalRef>(state_->vm, env, found), name);
}

JavaResult<JavaObjectRef> JniJavaBridge::GetStaticObjectField(const JavaClassRef& javaClass,
                                                              std::string_view fieldName) {
    JNIEnv* env = AcquireEnv(state_->vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    auto classObject = static_cast<jclass>(Unwrap(javaClass));
    const std::string field(fieldName);
    const std::string context = javaClass.className() + "." + field;
    if (classObject == nullptr) return JavaError{context + ": not a class of this bridge"};
    LocalFrame frame(env, 8);
    if (!frame.ok()) return JavaError{context + ": out of Java local references"};

    // The field's declared type is needed for its JNI id; reflection tells it, so callers name only
    // the field (a player class may declare its activity under a platform type).
    jclass classClass = env->FindClass("java/lang/Class");
    jclass fieldClass = env->FindClass("java/lang/reflect/Field");
    if (classClass == nullptr || fieldClass == nullptr) return ErrorFrom(env, context);
    jmethodID getField = env->GetMethodID(classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    jmethodID getType = env->GetMethodID(fieldClass, "getType", "()Ljava/lang/Class;");
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    if (getField == nullptr || getType == nullptr || getName == nullptr) return ErrorFrom(env, context);
    // getField sees public fields only, inherited ones included; for others it throws
    // NoSuchFieldException, which ends up in the returned error.
    jobject reflected = env->CallObjectMethod(classObject, getField, NewJavaString(env, field));
    if (env->ExceptionCheck() || reflected == nullptr) return ErrorFrom(env, context);
    jobject type = env->CallObjectMethod(reflected, getType);
    if (env->ExceptionCheck() || type == nullptr) return ErrorFrom(env, context);
    std::string typeName = FromJavaString(env, static_cast<jstring>(env->CallObjectMethod(type, getName)));
    if (env->ExceptionCheck()) return ErrorFrom(env, context);
    // Class.getName gives "[I"-style names for arrays and keywords for primitives: object fields only.
    if (typeName.empty() || typeName.front() == '[' || typeName.find('.') == std::string::npos) {
        return JavaError{context + ": not an object field (" + typeName + ")"};
    }
    const std::string signature = "L" + SlashedName(typeName) + ";";

    // Finds static fields only; a public instance field passes the reflection above and fails
    // here. For a String field the signature is Ljava/lang/String; by now.
    jfieldID id = env->GetStaticFieldID(classObject, field.c_str(), signature.c_str());
    if (id == nullptr) return ErrorFrom(env, context);
    jobject value = env->GetStaticObjectField(classObject, id);
    if (env->ExceptionCheck()) return ErrorFrom(env, context);
    if (value == nullptr) return JavaError{context + " is null"};
    // Carries the field's declared type, which later calls use in their messages; Invoke looks
    // methods up in the object's own class.
    return JavaObjectRef(std::make_shared<GlobalRef>(state_->vm, env, value), typeName);
}

JavaResult<JavaValue> JniJavaBridge::CallMethod(const JavaObjectRef& target, std::string_view method,
                                                const JavaArgs& args, JavaResultKind result) {
    JNIEnv* env = AcquireEnv(state_->vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    jobject object = Unwrap(target);
    if (object == nullptr) return JavaError{target.className() + "." + std::string(method) + ": no Java object"};
    return Invoke(env, object, nullptr, target.className(), method, args, result);
}

JavaResult<JavaValue> JniJavaBridge::CallStaticMethod(const JavaClassRef& javaClass, std::string_view method,
                                                      const JavaArgs& args, JavaResultKind result) {
    JNIEnv* env = AcquireEnv(state_->vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    auto classObject = static_cast<jclass>(Unwrap(javaClass));
    if (classObject == nullptr) {
        return JavaError{javaClass.className() + "." + std::string(method) + ": not a class of this bridge"};
    }
    return Invoke(env, nullptr, classObject, javaClass.className(), method, args, result);
}

// After success, Java's sendMessage calls on that class reach SendMessageNative. The name and
// signature must match a native method the class declares, else RegisterNatives fails and its
// NoSuchMethodError goes into the returned error.
JavaStatus JniJavaBridge::RegisterSendMessageNative(std::string_view dottedClassName) {
    auto javaClass = FindClass(dottedClassName);
    if (!javaClass) return JavaError{javaClass.error()};
    JNIEnv* env = AcquireEnv(state_->vm);
    if (env == nullptr) return JavaError{"cannot attach this thread to the JVM"};
    JNINativeMethod method{};
    method.name = const_cast<char*>("sendMessage");
    method.signature = const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    method.fnPtr = reinterpret_cast<void*>(&SendMessageNative);
    if (env->RegisterNatives(static_cast<jclass>(Unwrap(javaClass.value())), &method, 1) != JNI_OK) {
        return ErrorFrom(env, "register " + std::string(dottedClassName) + ".sendMessage");
    }
    return JavaOk();
}

}  // namespace vanta
