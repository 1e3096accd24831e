#pragma once
// What every service facade shares: the platform gate and the error a failed native call raises.
//
// Facades reach the native layer only where this build has one: Android, through the Java bridge.
// On iOS (whose native side this build does not contain) and off-device each operation returns its
// fixed default, so the host runs unchanged on an iOS build and in a desktop preview. A failed
// native call is not swallowed: the facade throws NativeCallError with the bridge's text, so the
// caller decides what it means.
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Application.h"
#include "native/JavaBridge.h"

class NativeCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace native_call {

// The Android adapters serve only Android: on iOS they would reach for a Java layer that is not there.
inline bool HasNativeLayer() { return vanta::App().platform == vanta::PlatformKind::Android; }

inline void Check(const vanta::JavaStatus& status) {
    if (!status.ok()) throw NativeCallError(status.error());
}

template <class T>
T Value(vanta::JavaResult<T> result) {
    if (!result.ok()) throw NativeCallError(result.error());
    return std::move(result).value();
}

}  // namespace native_call
