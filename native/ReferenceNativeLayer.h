#pragma once
// The reference native layer: Java classes standing in for the app's Android layer, run in a real
// JVM on the desktop. Its answers and callbacks follow a JSON scenario (class com.vanta.reference.Scenario).
#include <memory>
#include <string>
#include <vector>

#include "native/JavaBridge.h"

namespace vanta {

// The reference layer's jar: VANTA_NATIVE_JAR when set, else the one this build produced.
std::string ReferenceNativeJarPath();

// Creates (or joins) the process's JVM with the reference layer on its class path and binds its
// callbacks to SendMessage. `scenarioPath` may be empty. Does not install the bridge for the adapters.
JavaResult<std::shared_ptr<JavaBridge>> StartReferenceNativeLayer(const std::string& scenarioPath = {},
                                                                  std::vector<std::string> jvmOptions = {});

}  // namespace vanta
