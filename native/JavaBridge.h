#pragma once
// The bridge to the app's Java layer: open a class by its dotted name, read a static object field,
// call an instance or static method by name with boxed arguments.
//
// The Java signature of a call is derived from the kinds of its arguments and the expected result
// kind, so callers name only the method: (String, int) expecting a boolean is "(Ljava/lang/String;I)Z".
// A Java exception never escapes as a crash: it is cleared on the Java side and returned as an error
// value whose text is the exception's class and message.
//
// Implementations: the JNI bridge (native/jni/), and an in-process fake for unit tests (native/fake/).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vanta {

// A text map handed to Java as a java.util.HashMap; entries are put in this order.
struct JavaStringMap {
    std::vector<std::pair<std::string, std::string>> entries;
    bool operator==(const JavaStringMap&) const = default;
};

// One boxed argument: String, int, long, boolean or HashMap of strings.
using JavaArg = std::variant<std::string, std::int32_t, std::int64_t, bool, JavaStringMap>;
using JavaArgs = std::vector<JavaArg>;

enum class JavaResultKind { None, Boolean, Int, Float, String };

// A call's result; monostate when the method returns nothing (or returned a null String).
using JavaValue = std::variant<std::monostate, bool, std::int32_t, float, std::string>;

struct JavaError {
    std::string text;
};

// A value or a readable error.
template <class T>
class JavaResult {
public:
    JavaResult(T value) : state_(std::move(value)) {}
    JavaResult(JavaError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
    const std::string& error() const { return std::get<1>(state_).text; }

private:
    std::variant<T, JavaError> state_;
};

// Success of a call that yields nothing.
using JavaStatus = JavaResult<std::monostate>;
inline JavaStatus JavaOk() { return std::monostate{}; }

// A Java reference (class or object) owned by the bridge that produced it. Copies share the
// reference; the last copy releases it (the JNI bridge holds a global reference).
class JavaRef {
public:
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    JavaRef() = default;
    JavaRef(std::shared_ptr<const Handle> handle, std::string className)
        : handle_(std::move(handle)), className_(std::move(className)) {}

    explicit operator bool() const { return handle_ != nullptr; }
    const Handle* handle() const { return handle_.get(); }
    // Dotted name of the class this reference was opened or read as; for messages and fakes.
    const std::string& className() const { return className_; }

private:
    std::shared_ptr<const Handle> handle_;
    std::string className_;
};

// Distinct names for the two uses; a class reference is also what static calls need.
struct JavaClassRef : JavaRef {
    using JavaRef::JavaRef;
};
struct JavaObjectRef : JavaRef {
    using JavaRef::JavaRef;
};

class JavaBridge {
public:
    virtual ~JavaBridge() = default;

    // `dottedName` as in "com.common.android.ads.AdsManager".
    virtual JavaResult<JavaClassRef> FindClass(std::string_view dottedName) = 0;
    // A static field holding an object; a null field is an error.
    virtual JavaResult<JavaObjectRef> GetStaticObjectField(const JavaClassRef& javaClass,
                                                           std::string_view fieldName) = 0;
    virtual JavaResult<JavaValue> CallMethod(const JavaObjectRef& target, std::string_view method,
                                             const JavaArgs& args, JavaResultKind result) = 0;
    virtual JavaResult<JavaValue> CallStaticMethod(const JavaClassRef& javaClass, std::string_view method,
                                                   const JavaArgs& args, JavaResultKind result) = 0;

    // Opens the class and reads the field in one step.
    JavaResult<JavaObjectRef> GetStaticObject(std::string_view dottedClassName, std::string_view fieldName);
    JavaResult<JavaValue> CallStatic(std::string_view dottedClassName, std::string_view method,
                                     const JavaArgs& args, JavaResultKind result);
};

// "(Ljava/lang/String;I)Z" for (String, int) -> boolean.
std::string JavaSignature(const JavaArgs& args, JavaResultKind result);
std::string_view ToString(JavaResultKind kind);

// Reads a call's result as the expected type: a null String reads as "", a missing value of another
// kind is an error (the bridge returned something other than what was asked for).
JavaResult<bool> ResultAsBool(JavaResult<JavaValue> result);
JavaResult<std::int32_t> ResultAsInt(JavaResult<JavaValue> result);
JavaResult<float> ResultAsFloat(JavaResult<JavaValue> result);
JavaResult<std::string> ResultAsString(JavaResult<JavaValue> result);
JavaStatus ResultAsStatus(JavaResult<JavaValue> result);

// The bridge the native adapters use. Empty until the host (or a test) installs one.
void SetJavaBridge(std::shared_ptr<JavaBridge> bridge);
std::shared_ptr<JavaBridge> GetJavaBridge();

}  // namespace vanta
