#pragma once
// The device's performance tier, for effects that are too costly on weak devices.
//   0: integrated Intel graphics, 4 or fewer processor cores, or little memory;
//   1: mid-range;  2: at least 6000 MB of graphics and 8000 MB of system memory.
// The facts come from App().device.
#include <string>
#include <vector>

class DevicePerformanceUtil {
public:
    static constexpr int kIntelVendorId = 0x8086;

    static int GetDevicePerformanceLevel();

    // The project's quality levels, by name (logged with the tier).
    static inline std::vector<std::string> qualityLevelNames{"Low", "Medium", "High"};
};
