/*
 * Builds tags by plain joining in one reserved buffer; neither the text nor the tag name is
 * escaped.
 */
#include "runtime/StringTool.h"

#include <cmath>

std::string StringTool::AddTag(std::string_view text, std::string_view tagName) {
    std::string out;
    // The 5 counts the brackets and the slash: two characters in the opening tag, three in the
    // closing one.
    out.reserve(text.size() + 2 * tagName.size() + 5);
    out.append("<").append(tagName).append(">").append(text).append("</").append(tagName).append(">");
    return out;
}

std::string StringTool::AddTag(std::string_view text, std::string_view tagName, std::string_view value1) {
    std::string out;
    // One more than above, for the equals sign.
    out.reserve(text.size() + 2 * tagName.size() + value1.size() + 6);
    out.append("<").append(tagName).append("=").append(value1).append(">").append(text);
    out.append("</").append(tagName).append(">");
    return out;
}

std::string StringTool::AddColorTag(std::string_view text, std::string_view colorName) {
    return AddTag(text, "color", colorName);
}

glm::vec2 StringTool::Abs(glm::vec2 value) { return {std::fabs(value.x), std::fabs(value.y)}; }
