/*
 * Creates sprites from checked input and derives their size in world units and their texture
 * coordinates. CreateWhole() builds a rect over the full texture and goes through Create(), so
 * both share the same checks.
 */
#include "engine/image/Sprite.h"

#include "engine/core/Log.h"

namespace vanta {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect, glm::vec2 pivot,
                                       float pixelsPerUnit, std::uint32_t extrude, SpriteMeshType meshType) {
    if (!texture) {
        Log::Error("Sprite.Create: no texture");
        return nullptr;
    }
    // A small tolerance: rects computed from fractional atlas numbers land a hair past the edge.
    constexpr float kSlack = 0.001f;
    // The slack only accepts the rect, it does not trim it: on a texture 256 wide, a right edge of
    // 256.0005 passes and is stored as given.
    if (rect.width <= 0 || rect.height <= 0 || rect.x < -kSlack || rect.y < -kSlack ||
        rect.xMax() > texture->width() + kSlack || rect.yMax() > texture->height() + kSlack) {
        Log::Error("Sprite.Create: rect (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                   std::to_string(rect.width) + ", " + std::to_string(rect.height) + ") lies outside texture '" +
                   texture->name() + "' of " + std::to_string(texture->width()) + " x " +
                   std::to_string(texture->height()));
        return nullptr;
    }
    // Written as a negated comparison so that NaN is refused too.
    if (!(pixelsPerUnit > 0)) {
        Log::Error("Sprite.Create: pixelsPerUnit must be positive");
        return nullptr;
    }
    // make_shared needs a public constructor; the private Key type keeps other code from calling
    // it.
    auto sprite = std::make_shared<Sprite>(Key{});
    sprite->texture_ = std::move(texture);
    sprite->rect_ = rect;
    sprite->pivot_ = pivot;
    sprite->pixelsPerUnit_ = pixelsPerUnit;
    sprite->extrude_ = extrude;
    sprite->meshType_ = meshType;
    return sprite;
}

std::shared_ptr<Sprite> Sprite::CreateWhole(std::shared_ptr<Texture2D> texture, glm::vec2 pivot, float pixelsPerUnit,
                                            std::uint32_t extrude, SpriteMeshType meshType) {
    // Checked here as well because the texture's size is read before Create() runs.
    if (!texture) {
        Log::Error("Sprite.Create: no texture");
        return nullptr;
    }
    Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return Create(std::move(texture), whole, pivot, pixelsPerUnit, extrude, meshType);
}

Bounds Sprite::bounds() const {
    glm::vec2 size = rect_.size() / pixelsPerUnit_;
    // The offset from the pivot to the rect's centre. A 200 x 100 rect at 100 pixels per unit is 2
    // x 1 units; with pivot (0, 0) its centre is (1, 0.5).
    glm::vec2 center = (glm::vec2(0.5f) - pivot_) * size;
    return Bounds{glm::vec3(center, 0.0f), glm::vec3(size, 0.0f)};
}

std::array<glm::vec2, 4> Sprite::uv() const {
    // Without a texture the divisor is 1, which avoids a null access. A 64 x 64 rect at (64, 0) in
    // a 256 x 128 texture runs from (0.25, 0) to (0.5, 0.5).
    glm::vec2 texSize(texture_ ? texture_->width() : 1, texture_ ? texture_->height() : 1);
    glm::vec2 lo = rect_.position() / texSize, hi = (rect_.position() + rect_.size()) / texSize;
    return {glm::vec2(lo.x, lo.y), glm::vec2(hi.x, lo.y), glm::vec2(hi.x, hi.y), glm::vec2(lo.x, hi.y)};
}

}  // namespace vanta
