#include "engine/render/FrameDrawList.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/image/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace vanta {

void FrameDrawList::Clear() {
    cameras.clear();
    overlays.clear();
    uiVertices.clear();
}

namespace {

// Everything a label's layout depends on; equal keys give equal glyph quads.
struct TextKey {
    std::string text;
    const Font* font = nullptr;
    std::uint64_t atlasGeneration = 0;
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
    VerticalWrapMode vertical = VerticalWrapMode::Truncate;
    bool richText = false;
    Rect rect;
    Color32 color;
    bool operator==(const TextKey&) const = default;
};

struct TextCacheEntry {
    TextKey key;
    std::vector<GlyphQuad> quads;  // local space of the label
    std::shared_ptr<Texture2D> atlas;
    std::uint64_t lastFrame = 0;
};

// A canvas being filled during the walk. Kept between frames so its buffers keep their capacity.
struct CanvasUnit {
    CanvasLayer layer;
    std::vector<UiVertex> vertices;
    RenderMode mode = RenderMode::ScreenSpaceOverlay;
    Camera* camera = nullptr;  // screen-space camera canvases
    int objectLayer = 0;
    int order = 0;  // hierarchy order of discovery

    void AddQuad(const std::shared_ptr<Texture2D>& texture, const UiVertex (&quad)[4]) {
        auto quadIndex = static_cast<std::uint32_t>(vertices.size() / 4);
        auto& batches = layer.batches;
        if (batches.empty() || batches.back().texture != texture) {
            batches.push_back(UiBatch{texture, quadIndex, 0});
        }
        ++batches.back().quadCount;
        vertices.insert(vertices.end(), std::begin(quad), std::end(quad));
    }
};

glm::vec3 Apply(const glm::mat4& m, float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); }

bool SeenBy(const Camera& camera, int layer) {
    return layer >= 0 && layer < 32 && (static_cast<std::uint32_t>(camera.cullingMask) >> layer & 1u) != 0;
}

}  // namespace

struct FrameBuilder::Impl {
    std::unordered_map<std::uint64_t, TextCacheEntry> texts;
    std::uint64_t frame = 0;
    std::vector<CanvasUnit> units;
    std::size_t usedUnits = 0;
    std::vector<Transform*> roots;

    CanvasUnit& NewUnit() {
        if (usedUnits == units.size()) units.emplace_back();
        CanvasUnit& unit = units[usedUnits++];
        unit.layer.batches.clear();
        unit.vertices.clear();
        unit.camera = nullptr;
        return unit;
    }

    void Walk(Transform& node, const glm::mat4& parentWorld, CanvasUnit* unit);
    void AddImage(Image& image, const glm::mat4& world, CanvasUnit& unit);
    void AddText(Text& text, const glm::mat4& world, CanvasUnit& unit);
};

void FrameBuilder::Impl::Walk(Transform& node, const glm::mat4& parentWorld, CanvasUnit* unit) {
    SceneObject& object = node.gameObject();
    if (!object.IsAlive() || !object.activeSelf()) return;
    // A rect lays its Transform out when read: parents are synced before their children here.
    if (auto* rect = object.GetComponent<RectTransform>()) rect->Sync();
    glm::mat4 world = parentWorld * node.localMatrix();

    for (auto& owned : object.components()) {
        Component* component = owned.get();
        if (!component->IsAlive()) continue;
        if (auto* canvas = dynamic_cast<Canvas*>(component)) {
            if (!canvas->enabled()) return;  // a switched-off canvas hides everything under it
            bool root = unit == nullptr || canvas->isRootCanvas();
            if (root || canvas->overrideSorting) {
                CanvasUnit& fresh = NewUnit();
                Canvas& rootCanvas = canvas->rootCanvas();
                fresh.mode = rootCanvas.renderMode;
                fresh.layer.name = object.name();
                fresh.layer.sortingOrder = canvas->effectiveSortingOrder();
                fresh.layer.screenSpace = fresh.mode != RenderMode::WorldSpace;
                fresh.objectLayer = object.layer();
                fresh.order = static_cast<int>(usedUnits);
                if (fresh.mode == RenderMode::ScreenSpaceCamera) {
                    fresh.camera = dynamic_cast<Camera*>(rootCanvas.worldCamera.get());
                }
                unit = &fresh;
            }
        } else if (unit) {
            if (auto* graphic = dynamic_cast<Graphic*>(component); graphic && graphic->enabled()) {
                if (auto* image = dynamic_cast<Image*>(graphic)) {
                    AddImage(*image, world, *unit);
                } else if (auto* text = dynamic_cast<Text*>(graphic)) {
                    AddText(*text, world, *unit);
                }
            }
        }
    }
    // Units are addressed by index: NewUnit may grow the pool while children are walked.
    std::size_t unitIndex = unit ? static_cast<std::size_t>(unit - units.data()) : 0;
    for (Transform* child : node.children()) {
        Walk(*child, world, unit ? &units[unitIndex] : nullptr);
    }
}

void FrameBuilder::Impl::AddImage(Image& image, const glm::mat4& world, CanvasUnit& unit) {
    glm::vec4 colour = image.effectiveColor();
    if (colour.a <= 0.0f) return;
    Rect full = image.rectTransform().rect();
    Rect r = image.DrawingRect();
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    std::array<glm::vec2, 4> uv{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
    std::shared_ptr<Texture2D> texture;
    if (image.sprite && image.sprite->texture()) {
        uv = image.sprite->uv();
        texture = image.sprite->texture();
    }
    if (image.type == ImageType::Filled && full.width > 0.0f && full.height > 0.0f) {
        // A linear fill shows the matching part of the sprite, not a squeezed whole.
        glm::vec2 lo = uv[0], hi = uv[2];
        float u0 = lo.x + (hi.x - lo.x) * (r.x - full.x) / full.width;
        float u1 = lo.x + (hi.x - lo.x) * (r.xMax() - full.x) / full.width;
        float v0 = lo.y + (hi.y - lo.y) * (r.y - full.y) / full.height;
        float v1 = lo.y + (hi.y - lo.y) * (r.yMax() - full.y) / full.height;
        if (image.preserveAspect) u0 = lo.x, u1 = hi.x, v0 = lo.y, v1 = hi.y;
        uv = {glm::vec2(u0, v0), glm::vec2(u1, v0), glm::vec2(u1, v1), glm::vec2(u0, v1)};
    }
    Color32 c = Color32::FromFloat(colour);
    UiVertex quad[4] = {
        {Apply(world, r.x, r.y), uv[0], c},
        {Apply(world, r.xMax(), r.y), uv[1], c},
        {Apply(world, r.xMax(), r.yMax()), uv[2], c},
        {Apply(world, r.x, r.yMax()), uv[3], c},
    };
    unit.AddQuad(texture, quad);
}

void FrameBuilder::Impl::AddText(Text& text, const glm::mat4& world, CanvasUnit& unit) {
    if (text.text.empty()) return;
    glm::vec4 colour = text.effectiveColor();
    if (colour.a <= 0.0f) return;
    auto font = text.fontOrBuiltIn();
    if (!font) return;
    TextKey key;
    key.text = text.text;
    key.font = font.get();
    key.atlasGeneration = font->atlasGeneration();
    key.fontSize = text.fontSize;
    key.fontStyle = text.fontStyle;
    key.lineSpacing = text.lineSpacing;
    key.alignment = text.alignment;
    key.horizontal = text.horizontalOverflow;
    key.vertical = text.verticalOverflow;
    key.richText = text.supportRichText;
    key.rect = text.rectTransform().rect();
    key.color = Color32::FromFloat(colour);

    TextCacheEntry& entry = texts[text.instanceId()];
    if (entry.lastFrame == 0 || !(entry.key == key)) {
        auto result = text.GenerateQuads();
        entry.quads = std::move(result.quads);
        entry.atlas = result.atlas ? result.atlas : font->atlas();
        // Generating may have grown the atlas: key on the generation the quads were made for.
        key.atlasGeneration = result.atlasGeneration;
        entry.key = std::move(key);
    }
    entry.lastFrame = frame;
    for (const GlyphQuad& g : entry.quads) {
        UiVertex quad[4] = {
            {Apply(world, g.min.x, g.min.y), {g.uvMin.x, g.uvMin.y}, g.color},
            {Apply(world, g.max.x, g.min.y), {g.uvMax.x, g.uvMin.y}, g.color},
            {Apply(world, g.max.x, g.max.y), {g.uvMax.x, g.uvMax.y}, g.color},
            {Apply(world, g.min.x, g.max.y), {g.uvMin.x, g.uvMax.y}, g.color},
        };
        unit.AddQuad(entry.atlas, quad);
    }
}

FrameBuilder::FrameBuilder() : impl_(std::make_unique<Impl>()) {}
FrameBuilder::~FrameBuilder() = default;

void FrameBuilder::Build(Engine& engine, FrameDrawList& out) {
    Impl& impl = *impl_;
    ++impl.frame;
    out.Clear();
    out.width = std::max(App().screenWidth, 1);
    out.height = std::max(App().screenHeight, 1);

    // Roots in hierarchy order: each loaded scene's roots, then the objects that survive loads.
    impl.usedUnits = 0;
    auto& scenes = engine.scenes();
    auto walkScene = [&](const Scene& scene) {
        for (SceneObject* root : scene.GetRootGameObjects()) impl.Walk(root->transform(), glm::mat4(1.0f), nullptr);
    };
    for (int i = 0; i < scenes.sceneCount(); ++i) walkScene(scenes.GetSceneAt(i));
    walkScene(scenes.dontDestroyOnLoadScene());

    // Labels not drawn this frame lose their cached layout.
    std::erase_if(impl.texts, [&](const auto& item) { return item.second.lastFrame != impl.frame; });

    std::vector<Camera*> cameras = Camera::allCameras();
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

    // Units sort by order, then hierarchy; their vertices go into one buffer in that order.
    std::vector<CanvasUnit*> sorted;
    for (std::size_t i = 0; i < impl.usedUnits; ++i) {
        if (!impl.units[i].vertices.empty()) sorted.push_back(&impl.units[i]);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const CanvasUnit* a, const CanvasUnit* b) {
        return a->layer.sortingOrder < b->layer.sortingOrder;
    });
    for (CanvasUnit* unit : sorted) {
        auto offset = static_cast<std::uint32_t>(out.uiVertices.size() / 4);
        for (auto& batch : unit->layer.batches) batch.firstQuad += offset;
        out.uiVertices.insert(out.uiVertices.end(), unit->vertices.begin(), unit->vertices.end());
    }

    const glm::mat4 screen = glm::ortho(0.0f, static_cast<float>(out.width), 0.0f, static_cast<float>(out.height),
                                        -100000.0f, 100000.0f);
    for (Camera* camera : cameras) {
        CameraPass pass;
        pass.camera = camera;
        pass.pixelRect = camera->pixelRect();
        pass.clearFlags = camera->clearFlags;
        pass.backgroundColor = camera->backgroundColor;
        pass.view = camera->worldToCameraMatrix();
        pass.projection = camera->projectionMatrix();
        for (CanvasUnit* unit : sorted) {
            if (!SeenBy(*camera, unit->objectLayer)) continue;
            if (unit->mode == RenderMode::WorldSpace) {
                CanvasLayer layer = unit->layer;
                layer.viewProjection = pass.projection * pass.view;
                pass.canvases.push_back(std::move(layer));
            } else if (unit->mode == RenderMode::ScreenSpaceCamera && unit->camera == camera) {
                CanvasLayer layer = unit->layer;
                layer.viewProjection = screen;
                pass.canvases.push_back(std::move(layer));
            }
        }
        out.cameras.push_back(std::move(pass));
    }
    for (CanvasUnit* unit : sorted) {
        bool overlay = unit->mode == RenderMode::ScreenSpaceOverlay ||
                       (unit->mode == RenderMode::ScreenSpaceCamera && unit->camera == nullptr);
        if (!overlay) continue;
        CanvasLayer layer = unit->layer;
        layer.viewProjection = screen;
        out.overlays.push_back(std::move(layer));
    }
}

}  // namespace vanta
