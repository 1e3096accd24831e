#pragma once
// The closing line each benchmark prints for a figure of the performance table, one format for all
// so scripts/bench can gather them:
//   figure <name>: ours <value>, anchor <value>, ratio <r>x, target <target>, met|missed
#include <cstdio>
#include <string>

namespace vanta::bench {

inline void PrintFigure(const std::string& name, const std::string& ours, const std::string& anchor, double ratio,
                        const std::string& target, bool met) {
    std::printf("figure %s: ours %s, anchor %s, ratio %.2fx, target %s, %s\n", name.c_str(), ours.c_str(),
                anchor.c_str(), ratio, target.c_str(), met ? "met" : "missed");
    std::fflush(stdout);
}

inline std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace vanta::bench
