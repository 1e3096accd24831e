/*
 * Answers the test-mode question with a constant true, asking no other layer.
 */
#include "shell/common/NativeTestMode.h"

namespace LuaFramework {
bool NativeTestMode() { return true; }
}  // namespace LuaFramework
