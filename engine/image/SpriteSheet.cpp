/*
 * Turns the JSON text of a sheet into sprites cut from one shared texture. The sheet-level fields
 * are checked first, then each entry of the list is validated, built and appended in turn, so the
 * first problem found decides the error text. Malformed JSON is reported through the result's
 * error string, like the other failures, rather than by an exception.
 */
#include "engine/image/SpriteSheet.h"

#include <nlohmann/json.hpp>

namespace vanta {

SpriteSheetResult ParseSpriteSheet(std::string_view json, const std::shared_ptr<Texture2D>& texture) {
    SpriteSheetResult result;
    // Sprites built before the bad entry are dropped here, so a failure at sprite 3 does not hand
    // back sprites 0 to 2 beside the error.
    auto fail = [&](std::string error) {
        result.sprites.clear();
        result.error = std::move(error);
        return result;
    };
    if (!texture) return fail("no texture");
    // With exceptions turned off by the last argument, a syntax error comes back as a discarded
    // value, which the next line tests.
    auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("sprite sheet is not a JSON object");
    auto list = doc.find("sprites");
    if (list == doc.end() || !list->is_array()) return fail("sprite sheet has no \"sprites\" array");
    float pixelsPerUnit = 100.0f;
    if (auto ppu = doc.find("pixelsPerUnit"); ppu != doc.end()) {
        // The test is on the float, so a tiny value such as 1e-60, positive as a double, becomes 0
        // and is refused.
        if (!ppu->is_number() || !(ppu->get<float>() > 0)) return fail("\"pixelsPerUnit\" must be a positive number");
        pixelsPerUnit = ppu->get<float>();
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& entry = (*list)[i];
        std::string where = "sprite " + std::to_string(i);
        if (!entry.is_object()) return fail(where + " is not an object");
        auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) return fail(where + " has no name");
        float numbers[4];
        const char* keys[4] = {"x", "y", "width", "height"};
        for (int k = 0; k < 4; ++k) {
            auto value = entry.find(keys[k]);
            if (value == entry.end() || !value->is_number()) return fail(where + " has no numeric \"" + keys[k] + "\"");
            numbers[k] = value->get<float>();
        }
        glm::vec2 pivot(0.5f);
        if (auto p = entry.find("pivot"); p != entry.end()) {
            if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
                return fail(where + " has a bad \"pivot\"");
            pivot = {(*p)[0].get<float>(), (*p)[1].get<float>()};
        }
        auto sprite = Sprite::Create(texture, Rect{numbers[0], numbers[1], numbers[2], numbers[3]}, pivot,
                                     pixelsPerUnit, 1, SpriteMeshType::Tight);
        if (!sprite) return fail(where + " ('" + name->get<std::string>() + "') lies outside the texture");
        sprite->setName(name->get<std::string>());
        result.sprites.push_back(std::move(sprite));
    }
    return result;
}

}  // namespace vanta
