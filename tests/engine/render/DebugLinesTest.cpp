/*
 * Checks how long debug lines stay in the list and which ones are dropped when it is full. The
 * list is static and shared by all tests, so the fixture clears it before and after each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/DebugLines.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::DebugLines;

class DebugLinesTest : public vanta::test::EngineHarness {
protected:
    DebugLinesTest() { DebugLines::Clear(); }
    ~DebugLinesTest() override { DebugLines::Clear(); }
};

TEST_F(DebugLinesTest, EachLineLastsItsDurationAndOddDurationsOnlyTheirFrame) {
    Step();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float forever = std::numeric_limits<float>::infinity();
    const struct {
        float duration;
        bool afterAFrame;
        bool afterTwoSeconds;
    } cases[] = {{0.0f, false, false}, {-1.0f, false, false}, {nan, false, false},
                 {1.0f, true, false},  {forever, true, true}};
    // The duration doubles as the end point's z, which lets a line be recognised later.
    for (const auto& c : cases) DebugLines::DrawLine({0, 0, 0}, {0, 0, c.duration}, vanta::Color::white(), c.duration);
    EXPECT_EQ(DebugLines::Current().size(), std::size(cases)) << "every line shows in its own frame";
    auto shown = [](float duration) {
        for (const auto& line : DebugLines::Current()) {
            // NaN never equals itself, so the line with a NaN duration needs its own test.
            if (line.end.z == duration || (std::isnan(duration) && std::isnan(line.end.z))) return true;
        }
        return false;
    };
    Step();
    for (const auto& c : cases) EXPECT_EQ(shown(c.duration), c.afterAFrame) << c.duration;
    StepSeconds(2.0);
    for (const auto& c : cases) EXPECT_EQ(shown(c.duration), c.afterTwoSeconds) << c.duration;
}

TEST_F(DebugLinesTest, TheOldestGoFirstBeyondTheLimit) {
    for (std::size_t i = 0; i < DebugLines::kMaxLines + 3; ++i) {
        DebugLines::DrawRay({static_cast<float>(i), 0, 0}, {0, 1, 0}, vanta::Color::black(), 10.0f);
    }
    auto lines = DebugLines::Current();
    ASSERT_EQ(lines.size(), DebugLines::kMaxLines);
    // Three lines too many push out numbers 0, 1 and 2. The newest starts at x = kMaxLines + 2,
    // and its end is start plus direction.
    EXPECT_EQ(lines.front().start.x, 3.0f);
    EXPECT_EQ(lines.back().end, glm::vec3(static_cast<float>(DebugLines::kMaxLines + 2), 1, 0));
}

}  // namespace
