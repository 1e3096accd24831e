#pragma once
namespace LuaFramework {
// The native layer's test-mode answer (true off-device).
bool NativeTestMode();
}
