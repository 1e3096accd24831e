/*
 * Logs haptic requests, ignoring their type, and answers both device questions with false.
 */
#include "services/native/IOSNative.h"

#include "engine/core/Log.h"

void IOSNative::StartHapticFeedback(int) { vanta::Log::Info("shake"); }

bool IOSNative::GreaterIOS_14() { return false; }

bool IOSNative::DeviceIsPhone() { return false; }
