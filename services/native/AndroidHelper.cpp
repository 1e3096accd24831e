/*
 * Finds the Java object behind each native service through the installed bridge and forwards calls
 * to it by method name. The five service getters go through a mutex-guarded cache keyed by class
 * name, while the two activity getters and the JxSDK getter read their static field at each call.
 * Errors travel as values: a getter's failed result can be handed straight to Call, which returns
 * that error without touching the bridge.
 */
#include "services/native/AndroidHelper.h"

#include <map>
#include <memory>
#include <mutex>

using vanta::JavaError;
using vanta::JavaObjectRef;
using vanta::JavaResult;

namespace {

// A cached object belongs to the bridge that produced it; installing another bridge (a test
// switching from the fake to the JVM) makes the next call look the object up again.
struct CachedObject {
    // Weak, so the cache does not keep a replaced bridge alive; once that bridge is gone, lock()
    // gives null and the entry stops matching.
    std::weak_ptr<vanta::JavaBridge> bridge;
    JavaObjectRef object;
};

struct Cache {
    std::mutex mutex;
    std::map<std::string, CachedObject> objects;
};

Cache& ObjectCache() {
    static Cache cache;
    return cache;
}

JavaResult<std::shared_ptr<vanta::JavaBridge>> Bridge() {
    auto bridge = vanta::GetJavaBridge();
    if (!bridge) return JavaError{"no Java bridge installed"};
    return bridge;
}

JavaResult<JavaObjectRef> ReadStaticObject(const std::string& className, const std::string& field) {
    auto bridge = Bridge();
    if (!bridge) return JavaError{bridge.error()};
    return bridge.value()->GetStaticObject(className, field);
}

JavaResult<JavaObjectRef> CachedSingleton(const std::string& className) {
    auto bridge = Bridge();
    if (!bridge) return JavaError{bridge.error()};
    auto& cache = ObjectCache();
    // Held across the lookup too, so two threads asking for the same class cannot both miss and
    // look it up twice.
    std::lock_guard lock(cache.mutex);
    auto found = cache.objects.find(className);
    // An entry counts only while its bridge is the installed one. After a change from bridge A to
    // bridge B, the lookup runs again and overwrites A's entry for this class.
    if (found != cache.objects.end() && found->second.bridge.lock() == bridge.value()) return found->second.object;
    auto object = bridge.value()->GetStaticObject(className, AndroidHelper::singletonFieldName);
    // A failed lookup is returned but not stored, so the next call tries again.
    if (!object) return object;
    cache.objects[className] = CachedObject{bridge.value(), object.value()};
    return object;
}

}  // namespace

JavaResult<JavaObjectRef> AndroidHelper::getInternalAndroidObject() { return CachedSingleton(internalClassName); }

JavaResult<JavaObjectRef> AndroidHelper::getAdsManagerAndroidObject() { return CachedSingleton(adsManagerClassName); }

JavaResult<JavaObjectRef> AndroidHelper::getAnalyticsManagerAndroidObject() {
    return CachedSingleton(analyticsManagerClassName);
}

JavaResult<JavaObjectRef> AndroidHelper::getPermissionManagerAndroidObject() {
    return CachedSingleton(permissionManagerClassName);
}

JavaResult<JavaObjectRef> AndroidHelper::getMoregamesManagerAndroidObject() {
    return CachedSingleton(moregamesManagerClassName);
}

JavaResult<JavaObjectRef> AndroidHelper::getObj() { return ReadStaticObject(playerClassName, playerActivityFieldName); }

JavaResult<JavaObjectRef> AndroidHelper::getJxSDKObject() { return ReadStaticObject(jxSdkClassName, singletonFieldName); }

JavaResult<JavaObjectRef> AndroidHelper::getVantaPlayerActivity() {
    return ReadStaticObject(vantaPlayerActivityClassName, "m_instance");
}

JavaResult<vanta::JavaValue> AndroidHelper::Call(const JavaResult<JavaObjectRef>& object, std::string_view method,
                                                 const vanta::JavaArgs& args, vanta::JavaResultKind result) {
    if (!object) return JavaError{object.error()};
    auto bridge = Bridge();
    if (!bridge) return JavaError{bridge.error()};
    return bridge.value()->CallMethod(object.value(), method, args, result);
}
