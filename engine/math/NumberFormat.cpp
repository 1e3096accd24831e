/*
 * Formats both types through one template over std::to_chars.
 */
#include "engine/math/NumberFormat.h"

#include <charconv>

namespace vanta {
namespace {
template <typename Number>
std::string Shortest(Number value) {
    // Ample for the shortest form of a double, at most 24 characters, so result.ec is not tested.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
}  // namespace

// Not widened to double, which would turn 0.1f into "0.10000000149011612".
std::string FormatNumber(float value) { return Shortest(value); }
std::string FormatNumber(double value) { return Shortest(value); }

}  // namespace vanta
