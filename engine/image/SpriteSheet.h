#pragma once
// Sprite sheets: named rects of one texture, described by a small JSON document that sits beside
// the image as "NAME.sprites.json":
//
//   { "pixelsPerUnit": 100,
//     "sprites": [ { "name": "ok", "x": 0, "y": 0, "width": 32, "height": 32, "pivot": [0.5, 0.5] } ] }
//
// Rects are texture pixels with the origin at the bottom left; "pixelsPerUnit" (default 100) and
// "pivot" (default centre) are optional.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/Sprite.h"

namespace vanta {

struct SpriteSheetResult {
    std::vector<std::shared_ptr<Sprite>> sprites;  // in document order
    std::string error;                              // empty on success
};

// All-or-nothing: a malformed document or any rect outside the texture fails the whole sheet.
SpriteSheetResult ParseSpriteSheet(std::string_view json, const std::shared_ptr<Texture2D>& texture);

}  // namespace vanta
