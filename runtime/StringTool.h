#pragma once
// Builders of rich-text tags ("<b>text</b>", "<color=red>text</color>") and a small vector helper.
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

class StringTool {
public:
    StringTool() = delete;

    // "<tagName>text</tagName>"
    static std::string AddTag(std::string_view text, std::string_view tagName);
    // "<tagName=value1>text</tagName>"
    static std::string AddTag(std::string_view text, std::string_view tagName, std::string_view value1);
    // "<color=colorName>text</color>"
    static std::string AddColorTag(std::string_view text, std::string_view colorName);
    // Both components made non-negative.
    static glm::vec2 Abs(glm::vec2 value);
};
