/*
 * Rates the device by a run of cut-offs and logs the facts on the way; a device ruled out early
 * leaves no memory figures in the log.
 */
#include "shell/camera/DevicePerformanceUtil.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

int DevicePerformanceUtil::GetDevicePerformanceLevel() {
    const auto& device = vanta::App().device;
    vanta::Log::Info("GraphicsAPI" + device.graphicsDeviceType);
    vanta::Log::Info("显卡厂商标识符" + std::to_string(device.graphicsDeviceVendorID));
    for (const auto& name : qualityLevelNames) vanta::Log::Info("QualityName" + name);

    if (device.graphicsDeviceVendorID == kIntelVendorId) return 0;

    vanta::Log::Info("CPU核心数:" + std::to_string(device.processorCount));
    if (device.processorCount <= 4) return 0;

    const int graphicsMemory = device.graphicsMemoryMB;
    const int systemMemory = device.systemMemoryMB;
    vanta::Log::Info("显存:" + std::to_string(graphicsMemory));
    vanta::Log::Info("内存:" + std::to_string(systemMemory));

    // Under 6000 MB of graphics memory tier 2 is out of reach: 4000 MB with 16000 MB of system
    // memory gives 1, 1500 MB gives 0.
    if (graphicsMemory < 6000) return graphicsMemory >= 2000 && systemMemory >= 4000 ? 1 : 0;
    if (systemMemory >= 8000) return 2;
    return systemMemory >= 4000 ? 1 : 0;
}
