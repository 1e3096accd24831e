#pragma once
// Small value types shared by the image, text and UI modules.
//
// Pixel coordinates follow one convention everywhere: the origin is the bottom-left corner of an
// image, x grows right, y grows up, and pixel rows are stored bottom row first.
#include <algorithm>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/math/Bounds.h"

namespace vanta {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    static Color32 FromFloat(const glm::vec4& c) {
        auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    }
    glm::vec4 ToFloat() const { return glm::vec4(r, g, b, a) / 255.0f; }
    friend bool operator==(const Color32&, const Color32&) = default;
};
static_assert(sizeof(Color32) == 4, "pixels are handed to codecs as packed RGBA bytes");

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    glm::vec2 position() const { return {x, y}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vanta
