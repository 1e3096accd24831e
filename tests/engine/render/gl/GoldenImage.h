#pragma once
// Comparing rendered frames with golden images.
//
// Golden images live in tests/engine/render/gl/golden. Running the tests with
// VANTA_UPDATE_GOLDEN=1 rewrites them from the current output (look at them before committing);
// otherwise a frame matches when every colour channel of every pixel is within kGoldenTolerance
// of the golden image.
#include <string>

#include <gtest/gtest.h>

#include "engine/image/ScreenCapture.h"

namespace vanta::test {

inline constexpr int kGoldenTolerance = 6;

// Every channel of every pixel within `tolerance`; the message names the first pixels that differ.
::testing::AssertionResult FramesMatch(const ScreenPixels& actual, const ScreenPixels& expected, int tolerance);
// Compares with golden/<name>.png, or rewrites it when VANTA_UPDATE_GOLDEN is set.
::testing::AssertionResult MatchesGolden(const ScreenPixels& frame, const std::string& name);

}  // namespace vanta::test
