#pragma once
// A sprite: a rectangle of a texture with a pivot, measured in world units through pixelsPerUnit.
// A sprite keeps its texture alive.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"
#include "engine/image/Texture2D.h"
#include "engine/scene/Object.h"

namespace vanta {

enum class SpriteMeshType { FullRect = 0, Tight = 1 };

class Sprite : public Object {
public:
    // rect is in texture pixels (origin bottom left); pivot is normalised to the rect ((0, 0) =
    // bottom left, (0.5, 0.5) = centre). Nothing (with an error line) for a missing texture, a
    // rect outside it or a pixelsPerUnit that is not positive.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                          glm::vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f,
                                          std::uint32_t extrude = 0,
                                          SpriteMeshType meshType = SpriteMeshType::Tight);
    // A sprite over the whole texture.
    static std::shared_ptr<Sprite> CreateWhole(std::shared_ptr<Texture2D> texture, glm::vec2 pivot = {0.5f, 0.5f},
                                               float pixelsPerUnit = 100.0f, std::uint32_t extrude = 0,
                                               SpriteMeshType meshType = SpriteMeshType::Tight);

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    glm::vec2 pivot() const { return pivot_; }
    // The pivot in pixels from the rect's bottom-left corner.
    glm::vec2 pivotPixels() const { return pivot_ * rect_.size(); }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    std::uint32_t extrude() const { return extrude_; }
    SpriteMeshType meshType() const { return meshType_; }
    // Local bounds in units, with the pivot at the origin.
    Bounds bounds() const;
    // Texture coordinates of the rect's corners: bottom left, bottom right, top right, top left.
    std::array<glm::vec2, 4> uv() const;

    void Destroy() { MarkDestroyed(); }

private:
    // Only Create() makes sprites, so every sprite has passed its checks.
    struct Key {
        explicit Key() = default;
    };

public:
    explicit Sprite(Key) {}

private:

    std::string name_;
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    glm::vec2 pivot_{0.5f};
    float pixelsPerUnit_ = 100.0f;
    std::uint32_t extrude_ = 0;
    SpriteMeshType meshType_ = SpriteMeshType::Tight;
};

}  // namespace vanta
