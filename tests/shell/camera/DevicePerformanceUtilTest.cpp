/*
 * Checks the performance tier that is worked out from the device facts in the global app settings,
 * and the log lines written on the way. Both tests overwrite those facts directly, so each saves
 * them first and restores them at the end.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "shell/camera/DevicePerformanceUtil.h"
#include "tests/support/EngineHarness.h"

namespace {

TEST(DevicePerformanceUtilTest, TierFromVendorCoresAndMemory) {
    struct Case {
        int vendor, cores, graphicsMB, systemMB, tier;
    };
    // Graphics and system memory must both be large enough, and the weaker one decides. 6000 and
    // 8000 give tier 2, while one megabyte less system memory gives 1. 2000 and 4000 are enough
    // for tier 1, but 1999 of graphics memory gives 0 even beside 8000 of system memory.
    const Case cases[] = {
        {0x8086, 8, 8000, 16000, 0},  // Intel graphics, whatever the memory
        {0x10DE, 8, 3000, 6000, 1},
        {0x10DE, 8, 6000, 8000, 2},
        {0x10DE, 4, 8000, 16000, 0},  // four cores are too few
        {0x10DE, 5, 2000, 4000, 1},
        {0x10DE, 8, 1999, 8000, 0},
        {0x10DE, 8, 5999, 3999, 0},
        {0x10DE, 8, 6000, 7999, 1},
        {0x10DE, 8, 6000, 3999, 0},
    };
    const vanta::DeviceFacts saved = vanta::App().device;
    for (const auto& c : cases) {
        auto& device = vanta::App().device;
        device.graphicsDeviceVendorID = c.vendor;
        device.processorCount = c.cores;
        device.graphicsMemoryMB = c.graphicsMB;
        device.systemMemoryMB = c.systemMB;
        EXPECT_EQ(DevicePerformanceUtil::GetDevicePerformanceLevel(), c.tier)
            << c.vendor << " " << c.cores << " " << c.graphicsMB << " " << c.systemMB;
    }
    vanta::App().device = saved;
}

TEST(DevicePerformanceUtilTest, LogsTheFactsItDecidesOn) {
    const vanta::DeviceFacts saved = vanta::App().device;
    vanta::test::LogRecorder log;
    auto& device = vanta::App().device;
    device.graphicsDeviceType = "Vulkan";
    device.graphicsDeviceVendorID = 0x8086;
    DevicePerformanceUtil::GetDevicePerformanceLevel();
    EXPECT_TRUE(log.Contains("GraphicsAPIVulkan"));
    // 0x8086 is logged in decimal, as 32902.
    EXPECT_TRUE(log.Contains("显卡厂商标识符32902"));
    EXPECT_TRUE(log.Contains("QualityName" + DevicePerformanceUtil::qualityLevelNames.front()));
    EXPECT_FALSE(log.Contains("CPU核心数:"));  // decided before the processors count

    // Start from an empty log, with a vendor that gets past the first check, so the processor and
    // memory lines must come from the second call.
    log.Clear();
    device.graphicsDeviceVendorID = 0x1002;
    device.processorCount = 8;
    device.graphicsMemoryMB = 3000;
    device.systemMemoryMB = 6000;
    DevicePerformanceUtil::GetDevicePerformanceLevel();
    EXPECT_TRUE(log.Contains("CPU核心数:8"));
    EXPECT_TRUE(log.Contains("显存:3000"));
    EXPECT_TRUE(log.Contains("内存:6000"));
    vanta::App().device = saved;
}

}  // namespace
