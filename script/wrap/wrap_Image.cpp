// Images and fonts under VantaEngine: Texture2D, Sprite, RenderTexture (a render target scripts
// may create with RenderTexture.New(width, height[, depth])) and Font. Rect is a value type (see
// wrap_Vector).
#include <optional>

#include "engine/image/RenderTexture.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/text/Font.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_Image(LuaState& state) {
    ClassBuilder<Texture2D>(state, "VantaEngine.Texture2D")
        .Base<Object>()
        .Property("width", &Texture2D::width)
        .Property("height", &Texture2D::height);
    ClassBuilder<Sprite>(state, "VantaEngine.Sprite")
        .Base<Object>()
        .Property("texture", [](Sprite& self) { return self.texture(); })
        .Property("pivot", &Sprite::pivot)
        .Property("pixelsPerUnit", &Sprite::pixelsPerUnit);
    ClassBuilder<RenderTexture>(state, "VantaEngine.RenderTexture")
        .Base<Object>()
        .Static("New",
                [](int width, int height, std::optional<int> depth) {
                    return std::make_shared<RenderTexture>(width, height, depth.value_or(24));
                })
        .Property("width", &RenderTexture::width)
        .Property("height", &RenderTexture::height);
    ClassBuilder<Font>(state, "VantaEngine.Font").Base<Object>();
}

}  // namespace vanta::script::wrap
