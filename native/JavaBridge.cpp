/*
 * Supplies the parts of the Java bridge that do not depend on an implementation: building call
 * signatures, calling by class name, converting results to a wanted type, and holding the shared
 * bridge. The by-name helpers open the class and then forward to the virtual methods. Failures
 * travel as JavaError values from step to step.
 */
#include "native/JavaBridge.h"

#include <mutex>

namespace vanta {
namespace {

// One overload per JavaArg alternative, chosen by std::visit. Long is J because L begins a class
// name, and boolean is Z because B means byte.
struct ArgCode {
    std::string operator()(const std::string&) const { return "Ljava/lang/String;"; }
    std::string operator()(std::int32_t) const { return "I"; }
    std::string operator()(std::int64_t) const { return "J"; }
    std::string operator()(bool) const { return "Z"; }
    std::string operator()(const JavaStringMap&) const { return "Ljava/util/HashMap;"; }
};

std::string ResultCode(JavaResultKind kind) {
    switch (kind) {
        case JavaResultKind::None: return "V";
        case JavaResultKind::Boolean: return "Z";
        case JavaResultKind::Int: return "I";
        case JavaResultKind::Float: return "F";
        case JavaResultKind::String: return "Ljava/lang/String;";
    }
    return "V";
}

// The error is tested first because value() on a failed result would throw. A value of another
// type becomes an error too; nothing is converted, so an int is not accepted as a float.
template <class T>
JavaResult<T> ResultAs(JavaResult<JavaValue> result, std::string_view expected) {
    if (!result) return JavaError{result.error()};
    if (const T* value = std::get_if<T>(&result.value())) return *value;
    return JavaError{"Java call returned no " + std::string(expected) + " value"};
}

struct BridgeSlot {
    std::mutex mutex;
    std::shared_ptr<JavaBridge> bridge;
};

// The slot is created on first use, so a bridge can be installed even during static
// initialisation.
BridgeSlot& Slot() {
    static BridgeSlot slot;
    return slot;
}

}  // namespace

// A long and a map with no result give "(JLjava/util/HashMap;)V"; no arguments and an int result
// give "()I".
std::string JavaSignature(const JavaArgs& args, JavaResultKind result) {
    std::string signature = "(";
    for (const JavaArg& arg : args) signature += std::visit(ArgCode{}, arg);
    signature += ")";
    signature += ResultCode(result);
    return signature;
}

std::string_view ToString(JavaResultKind kind) {
    switch (kind) {
        case JavaResultKind::None: return "none";
        case JavaResultKind::Boolean: return "boolean";
        case JavaResultKind::Int: return "int";
        case JavaResultKind::Float: return "float";
        case JavaResultKind::String: return "String";
    }
    return "none";
}

JavaResult<JavaObjectRef> JavaBridge::GetStaticObject(std::string_view dottedClassName, std::string_view fieldName) {
    auto javaClass = FindClass(dottedClassName);
    if (!javaClass) return JavaError{javaClass.error()};
    return GetStaticObjectField(javaClass.value(), fieldName);
}

JavaResult<JavaValue> JavaBridge::CallStatic(std::string_view dottedClassName, std::string_view method,
                                             const JavaArgs& args, JavaResultKind result) {
    auto javaClass = FindClass(dottedClassName);
    if (!javaClass) return JavaError{javaClass.error()};
    return CallStaticMethod(javaClass.value(), method, args, result);
}

JavaResult<bool> ResultAsBool(JavaResult<JavaValue> result) { return ResultAs<bool>(std::move(result), "boolean"); }

JavaResult<std::int32_t> ResultAsInt(JavaResult<JavaValue> result) {
    return ResultAs<std::int32_t>(std::move(result), "int");
}

JavaResult<float> ResultAsFloat(JavaResult<JavaValue> result) { return ResultAs<float>(std::move(result), "float"); }

JavaResult<std::string> ResultAsString(JavaResult<JavaValue> result) {
    // Handled before ResultAs, which would report the monostate of a null String as a missing
    // value.
    if (result && std::holds_alternative<std::monostate>(result.value())) return std::string();
    return ResultAs<std::string>(std::move(result), "String");
}

// Only success matters here; a returned value of whatever kind is dropped.
JavaStatus ResultAsStatus(JavaResult<JavaValue> result) {
    if (!result) return JavaError{result.error()};
    return JavaOk();
}

// An empty pointer uninstalls the bridge. If the slot was the last owner, the old bridge is
// destroyed while the lock is held, so its destructor must not call SetJavaBridge or
// GetJavaBridge.
void SetJavaBridge(std::shared_ptr<JavaBridge> bridge) {
    std::lock_guard lock(Slot().mutex);
    Slot().bridge = std::move(bridge);
}

// The returned copy keeps the bridge alive for the caller even if another thread replaces it. The
// lock covers only the pointer, not calls made on the bridge.
std::shared_ptr<JavaBridge> GetJavaBridge() {
    std::lock_guard lock(Slot().mutex);
    return Slot().bridge;
}

}  // namespace vanta
