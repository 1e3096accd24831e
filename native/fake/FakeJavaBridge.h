#pragma once
// An in-process Java bridge for unit tests of the layers above: it records every lookup and call
// and answers from a script. Every class exists unless removed; a static object field yields an
// object of its own class unless scripted otherwise; an unscripted call answers the zero of the
// expected kind (false, 0, 0.0f, or none for String and void).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "native/JavaBridge.h"

namespace vanta {

struct FakeJavaCall {
    std::string className;  // of the target object, or the class of a static call
    std::string method;
    std::string signature;
    JavaArgs args;
    bool isStatic = false;
};

class FakeJavaBridge final : public JavaBridge {
public:
    // Script, per class and method (all overloads).
    void Answer(const std::string& className, const std::string& method, JavaValue value);
    void Fail(const std::string& className, const std::string& method, std::string error);
    void RemoveClass(const std::string& className);
    void SetFieldObjectClass(const std::string& className, const std::string& field, std::string objectClassName);

    std::vector<FakeJavaCall> calls() const;
    std::vector<FakeJavaCall> CallsTo(const std::string& method) const;
    // "FindClass com.x.Y" and "GetStaticObjectField com.x.Y.instance", in order.
    std::vector<std::string> lookups() const;
    void ClearRecords();

    JavaResult<JavaClassRef> FindClass(std::string_view dottedName) override;
    JavaResult<JavaObjectRef> GetStaticObjectField(const JavaClassRef& javaClass, std::string_view fieldName) override;
    JavaResult<JavaValue> CallMethod(const JavaObjectRef& target, std::string_view method, const JavaArgs& args,
                                     JavaResultKind result) override;
    JavaResult<JavaValue> CallStaticMethod(const JavaClassRef& javaClass, std::string_view method,
                                           const JavaArgs& args, JavaResultKind result) override;

private:
    using Key = std::pair<std::string, std::string>;
    JavaResult<JavaValue> Record(const JavaRef& target, std::string_view method, const JavaArgs& args,
                                 JavaResultKind result, bool isStatic);

    mutable std::mutex mutex_;
    std::map<Key, JavaValue> answers_;
    std::map<Key, std::string> failures_;
    std::map<Key, std::string> fieldClasses_;
    std::set<std::string> removedClasses_;
    std::vector<FakeJavaCall> calls_;
    std::vector<std::string> lookups_;
};

}  // namespace vanta
