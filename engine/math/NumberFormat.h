#pragma once
// Numbers in log lines and texts: the shortest decimal that reads back as the same value,
// independent of the process locale ("0.1", "1e+20", "-0", "nan", "inf").
#include <string>

namespace vanta {

std::string FormatNumber(float value);
std::string FormatNumber(double value);

}  // namespace vanta
