/*
 * Keeps a script (answers, failures, field types, removed classes) and a record (calls, lookups)
 * behind one mutex. Lookups hand out references that hold just a class name, and both kinds of
 * call end in Record, which finds the script entry by that class name and the method name. A
 * script entry must be in place before the call it is meant for, since each call reads the script
 * as it stands.
 */
#include "native/fake/FakeJavaBridge.h"

namespace vanta {
namespace {

// Fake references carry no Java object; the class name is all a call needs.
class FakeHandle final : public JavaRef::Handle {};

JavaValue ZeroOf(JavaResultKind kind) {
    switch (kind) {
        case JavaResultKind::Boolean: return false;
        case JavaResultKind::Int: return std::int32_t{0};
        case JavaResultKind::Float: return 0.0f;
        case JavaResultKind::None:
        case JavaResultKind::String: return std::monostate{};
    }
    return std::monostate{};
}

}  // namespace

void FakeJavaBridge::Answer(const std::string& className, const std::string& method, JavaValue value) {
    std::lock_guard lock(mutex_);
    // A key sits in one of the two maps at a time, so the latest of Answer and Fail decides.
    failures_.erase({className, method});
    answers_[{className, method}] = std::move(value);
}

void FakeJavaBridge::Fail(const std::string& className, const std::string& method, std::string error) {
    std::lock_guard lock(mutex_);
    answers_.erase({className, method});
    failures_[{className, method}] = std::move(error);
}

void FakeJavaBridge::RemoveClass(const std::string& className) {
    std::lock_guard lock(mutex_);
    // Only FindClass consults this set; references obtained before the removal go on answering
    // calls and field reads.
    removedClasses_.insert(className);
}

void FakeJavaBridge::SetFieldObjectClass(const std::string& className, const std::string& field,
                                         std::string objectClassName) {
    std::lock_guard lock(mutex_);
    fieldClasses_[{className, field}] = std::move(objectClassName);
}

std::vector<FakeJavaCall> FakeJavaBridge::calls() const {
    std::lock_guard lock(mutex_);
    // Returned as a copy, so the caller can go through it while other threads add calls.
    return calls_;
}

std::vector<FakeJavaCall> FakeJavaBridge::CallsTo(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<FakeJavaCall> matching;
    for (const auto& call : calls_) {
        if (call.method == method) matching.push_back(call);
    }
    return matching;
}

std::vector<std::string> FakeJavaBridge::lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}

void FakeJavaBridge::ClearRecords() {
    std::lock_guard lock(mutex_);
    // Only the record is emptied; the script stays in force.
    calls_.clear();
    lookups_.clear();
}

JavaResult<JavaClassRef> FakeJavaBridge::FindClass(std::string_view dottedName) {
    std::lock_guard lock(mutex_);
    std::string name(dottedName);
    // Noted before the check, so failed lookups show up in the record too.
    lookups_.push_back("FindClass " + name);
    if (removedClasses_.count(name) != 0) {
        return JavaError{"class " + name + ": java.lang.ClassNotFoundException: " + name};
    }
    return JavaClassRef(std::make_shared<FakeHandle>(), name);
}

JavaResult<JavaObjectRef> FakeJavaBridge::GetStaticObjectField(const JavaClassRef& javaClass,
                                                               std::string_view fieldName) {
    std::lock_guard lock(mutex_);
    std::string field(fieldName);
    lookups_.push_back("GetStaticObjectField " + javaClass.className() + "." + field);
    if (!javaClass) return JavaError{javaClass.className() + "." + field + ": not a class of this bridge"};
    auto scripted = fieldClasses_.find({javaClass.className(), field});
    // Calls on the object use this name as their key, so its answers must be scripted under the
    // same class.
    std::string objectClass = scripted != fieldClasses_.end() ? scripted->second : javaClass.className();
    return JavaObjectRef(std::make_shared<FakeHandle>(), objectClass);
}

JavaResult<JavaValue> FakeJavaBridge::CallMethod(const JavaObjectRef& target, std::string_view method,
                                                 const JavaArgs& args, JavaResultKind result) {
    // Takes no lock here: Record locks the mutex, which is not recursive.
    return Record(target, method, args, result, false);
}

JavaResult<JavaValue> FakeJavaBridge::CallStaticMethod(const JavaClassRef& javaClass, std::string_view method,
                                                       const JavaArgs& args, JavaResultKind result) {
    return Record(javaClass, method, args, result, true);
}

JavaResult<JavaValue> FakeJavaBridge::Record(const JavaRef& target, std::string_view method, const JavaArgs& args,
                                             JavaResultKind result, bool isStatic) {
    std::lock_guard lock(mutex_);
    std::string name(method);
    const std::string signature = JavaSignature(args, result);
    // Recorded ahead of the failure check, so a call scripted to fail still counts as made.
    calls_.push_back(FakeJavaCall{target.className(), name, signature, args, isStatic});
    const Key key{target.className(), name};
    if (auto failure = failures_.find(key); failure != failures_.end()) {
        return JavaError{target.className() + "." + name + signature + ": " + failure->second};
    }
    // The scripted value goes out as it is, whatever kind the caller asked for.
    if (auto answer = answers_.find(key); answer != answers_.end()) return answer->second;
    return ZeroOf(result);
}

}  // namespace vanta
