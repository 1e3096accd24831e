#include "engine/render/FrameDrawList.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <string_view>
#include <typeinfo>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderEvents.h"
#include "engine/render/Renderer.h"
#include "engine/render/Frustum.h"
#include "engine/render/Graphics.h"
#include "engine/render/Shader.h"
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

bool SeenBy(const Camera& camera, int layer) { return InLayerMask(layer, camera.cullingMask); }

// A mesh draw before the cameras look at it.
struct MeshItem {
    MeshDraw draw;
    glm::vec3 center{0.0f};
};

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A renderer with a mesh to draw this frame. Its draws join the frame's mesh items when a camera
// first sees it, so renderers no camera sees cost only their bounds.
struct RendererItem {
    Ref<Renderer> renderer;
    std::shared_ptr<Mesh> mesh;
    glm::mat4 model{1.0f};
    Bounds bounds;  // world space
    int layer = 0;
    bool collected = false;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Appends the draws of one renderer of `mesh` at `model`; the number appended.
std::uint32_t CollectRendererDraws(const Renderer& renderer, const std::shared_ptr<Mesh>& mesh, const glm::mat4& model,
                                   std::vector<MeshItem>& out) {
    static const int kColor = Shader::PropertyToID("_Color");
    static const int kMainTex = Shader::PropertyToID("_MainTex");
    glm::vec3 center = glm::vec3(model * glm::vec4(mesh->bounds().center, 1.0f));
    // Without override blocks the material's own values are the drawn ones: no copy needed.
    bool overridden = renderer.HasPropertyBlock();
    int count = std::min<int>(mesh->subMeshCount(), static_cast<int>(renderer.sharedMaterials.size()));
    std::size_t before = out.size();
    for (int i = 0; i < count; ++i) {
        const auto& material = renderer.sharedMaterials[static_cast<std::size_t>(i)];
        if (!material || mesh->GetSubMesh(i).indexCount == 0) continue;
        PropertySheet copy;
        if (overridden) copy = renderer.DrawnProperties(i);
        const PropertySheet& drawn = overridden ? copy : *material;
        MeshItem item;
        item.center = center;
        MeshDraw& draw = item.draw;
        draw.renderer = &renderer;
        draw.mesh = mesh;
        draw.subMesh = i;
        draw.model = model;
        const std::string& shader = material->shader();
        draw.shading = Contains(shader, "Unlit") ? MeshShading::Unlit : MeshShading::Lit;
        draw.transparent = material->renderQueue >= 3000 || (material->renderQueue < 0 && Contains(shader, "Transparent"));
        draw.color = drawn.FindColor(kColor).value_or(glm::vec4(1.0f));
        if (auto slot = drawn.FindTexture(kMainTex)) {
            draw.texture = std::dynamic_pointer_cast<Texture2D>(slot->texture);
            draw.textureTransform = glm::vec4(slot->scale, slot->offset);
        }
        out.push_back(std::move(item));
    }
    return static_cast<std::uint32_t>(out.size() - before);
}

// The renderer's draws as it stands now (after an event may have changed it).
std::uint32_t CollectRendererDraws(const Renderer& renderer, std::vector<MeshItem>& out) {
    std::shared_ptr<Mesh> mesh = renderer.drawnMesh();
    if (!mesh || mesh->vertexCount() == 0) return 0;
    return CollectRendererDraws(renderer, mesh, renderer.transform().localToWorldMatrix(), out);
}

void CollectRenderers(std::vector<RendererItem>& renderers) {
    renderers.clear();
    for (Renderer* renderer : Renderer::allRenderers()) {
        RendererItem item;
        item.mesh = renderer->drawnMesh();
        if (!item.mesh || item.mesh->vertexCount() == 0) continue;
        item.renderer = renderer;
        item.model = renderer->transform().localToWorldMatrix();
        item.bounds = TransformBounds(item.mesh->bounds(), item.model);
        item.layer = renderer->gameObject().layer();
        renderers.push_back(std::move(item));
    }
}

// The render event listeners of one object, as found when the frame began.
struct ListenerEntry {
    RenderEventListener* listener;
    Ref<Component> component;
    Behaviour* behaviour;  // nullptr for a listener that is a plain component
    bool active() const {
        Component* alive = component.get();
        if (!alive) return false;
        return behaviour ? behaviour->isActiveAndEnabled() : alive->gameObject().activeInHierarchy();
    }
};

// Renderers seen by some camera in the last frame built, in the order they became so.
std::vector<Ref<Renderer>>& VisibleRenderers() {
    static std::vector<Ref<Renderer>> visible;
    return visible;
}

// Frames of every builder count on one clock, so a renderer's stamp is never mistaken.
std::uint64_t NextCullStamp() {
    static std::uint64_t stamp = 0;
    return ++stamp;
}

// What a component is to the walk. Found by dynamic_cast once per concrete type, then by the
// type's identity: the walk meets every component of every visible object each frame.
enum class Role { None, Rect, Canvas, Group, Image, Text };

Role ClassifyOnce(Component& component) {
    if (dynamic_cast<RectTransform*>(&component)) return Role::Rect;
    if (dynamic_cast<Canvas*>(&component)) return Role::Canvas;
    if (dynamic_cast<CanvasGroup*>(&component)) return Role::Group;
    if (dynamic_cast<Image*>(&component)) return Role::Image;
    if (dynamic_cast<Text*>(&component)) return Role::Text;
    return Role::None;
}

}  // namespace

struct FrameBuilder::Impl {
    std::unordered_map<std::uint64_t, TextCacheEntry> texts;
    std::uint64_t frame = 0;
    std::vector<CanvasUnit> units;
    std::size_t usedUnits = 0;
    std::vector<std::pair<const std::type_info*, Role>> roles;
    std::vector<MeshItem> meshes;
    std::vector<RendererItem> renderers;
    std::vector<MeshItem> refreshed;  // scratch: a renderer's draws taken again after its event
    std::unordered_map<const SceneObject*, std::vector<ListenerEntry>> listeners;
    std::vector<const SceneObject*> listenerObjects;  // in the order their first listener was made
    struct PassWork {
        Ref<Camera> camera;
        std::vector<std::uint32_t> drawn;  // indices into `renderers`
        std::shared_ptr<RenderTexture> image[2];  // the post-process's source and destination
    };
    std::vector<PassWork> work;
    struct Found {
        Component* component;
        Role role;
    };
    std::vector<Found> found;  // scratch: the components of the object being visited

    Role RoleOf(Component& component) {
        const std::type_info* type = &typeid(component);
        for (auto& [known, role] : roles) {
            if (known == type) return role;
        }
        Role role = ClassifyOnce(component);
        roles.emplace_back(type, role);
        return role;
    }

    CanvasUnit& NewUnit() {
        if (usedUnits == units.size()) units.emplace_back();
        CanvasUnit& unit = units[usedUnits++];
        unit.layer.batches.clear();
        unit.vertices.clear();
        unit.camera = nullptr;
        return unit;
    }

    void GatherListeners();
    // Calls `call` on each active listener of the object.
    template <typename Call>
    // The object is only looked up, never read: it may be gone.
    void Raise(const SceneObject* object, std::string_view what, Call&& call);
    void RaiseVisibility(std::uint64_t stamp);
    void FillPass(CameraPass& pass, PassWork& work, const std::vector<CanvasUnit*>& sorted, const glm::mat4& screen);
    void PostProcess(const CameraPass& pass, PassWork& work, PassDrawer& drawer);

    // unitIndex: the canvas unit the node draws into, or -1 outside canvases. groupAlpha: the
    // alpha of the enclosing canvas groups, gathered on the way down.
    void Walk(Transform& node, const glm::mat4& parentWorld, long unitIndex, float groupAlpha);
    void AddImage(Image& image, const Rect& rect, const glm::mat4& world, float groupAlpha, CanvasUnit& unit);
    void AddText(Text& text, const Rect& rect, const glm::mat4& world, float groupAlpha, CanvasUnit& unit);
};

void FrameBuilder::Impl::Walk(Transform& node, const glm::mat4& parentWorld, long unitIndex, float groupAlpha) {
    SceneObject& object = node.gameObject();
    if (!object.IsAlive() || !object.activeSelf()) return;

    std::size_t mark = found.size();
    for (auto& owned : object.components()) {
        Component* component = owned.get();
        if (!component->IsAlive()) continue;
        if (Role role = RoleOf(*component); role != Role::None) found.push_back({component, role});
    }
    // A rect lays its Transform out; parents were laid out before their children in this walk.
    Rect rect;
    bool hasRect = false;
    for (std::size_t i = mark; i < found.size(); ++i) {
        if (found[i].role == Role::Rect) {
            rect = static_cast<RectTransform*>(found[i].component)->SyncUnderLaidOutParent();
            hasRect = true;
            break;
        }
    }
    glm::mat4 world = parentWorld * node.localMatrix();

    // Canvas groups: the enabled ones of this object multiply in; one that ignores its parents
    // starts over from this object.
    float nodeAlpha = 1.0f;
    bool ignoreParents = false;
    for (std::size_t i = mark; i < found.size(); ++i) {
        if (found[i].role != Role::Group) continue;
        auto* group = static_cast<CanvasGroup*>(found[i].component);
        if (!group->enabled()) continue;
        nodeAlpha *= group->alpha;
        ignoreParents = ignoreParents || group->ignoreParentGroups;
    }
    groupAlpha = ignoreParents ? nodeAlpha : groupAlpha * nodeAlpha;

    bool hidden = false;
    for (std::size_t i = mark; i < found.size() && !hidden; ++i) {
        Component* component = found[i].component;
        switch (found[i].role) {
            case Role::Canvas: {
                auto* canvas = static_cast<Canvas*>(component);
                if (!canvas->enabled()) {
                    hidden = true;  // a switched-off canvas hides everything under it
                    break;
                }
                bool root = unitIndex < 0 || canvas->isRootCanvas();
                if (!root && !canvas->overrideSorting) break;
                CanvasUnit& fresh = NewUnit();
                Canvas& rootCanvas = canvas->rootCanvas();
                fresh.mode = rootCanvas.renderMode;
                fresh.layer.name = object.name();
                fresh.layer.sortingOrder = canvas->effectiveSortingOrder();
                fresh.layer.screenSpace = fresh.mode != RenderMode::WorldSpace;
                fresh.objectLayer = object.layer();
                if (fresh.mode == RenderMode::ScreenSpaceCamera) {
                    fresh.camera = dynamic_cast<Camera*>(rootCanvas.worldCamera.get());
                }
                unitIndex = static_cast<long>(usedUnits - 1);
                break;
            }
            case Role::Image:
            case Role::Text: {
                auto* graphic = static_cast<Graphic*>(component);
                if (unitIndex < 0 || !hasRect || !graphic->enabled()) break;
                CanvasUnit& unit = units[static_cast<std::size_t>(unitIndex)];
                if (found[i].role == Role::Image) {
                    AddImage(*static_cast<Image*>(graphic), rect, world, groupAlpha, unit);
                } else {
                    AddText(*static_cast<Text*>(graphic), rect, world, groupAlpha, unit);
                }
                break;
            }
            default:
                break;
        }
    }
    found.resize(mark);
    if (hidden) return;
    for (Transform* child : node.children()) Walk(*child, world, unitIndex, groupAlpha);
}

void FrameBuilder::Impl::AddImage(Image& image, const Rect& full, const glm::mat4& world, float groupAlpha,
                                  CanvasUnit& unit) {
    glm::vec4 colour = image.color;
    colour.a *= groupAlpha;
    if (colour.a <= 0.0f) return;
    Rect r = image.DrawingRect(full);
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    std::array<glm::vec2, 4> uv{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
    std::shared_ptr<Texture2D> texture;
    if (image.sprite && image.sprite->texture()) {
        uv = image.sprite->uv();
        texture = image.sprite->texture();
    }
    if (image.type == ImageType::Filled && !image.preserveAspect && full.width > 0.0f && full.height > 0.0f) {
        // A linear fill shows the matching part of the sprite, not a squeezed whole.
        glm::vec2 lo = uv[0], hi = uv[2];
        float u0 = lo.x + (hi.x - lo.x) * (r.x - full.x) / full.width;
        float u1 = lo.x + (hi.x - lo.x) * (r.xMax() - full.x) / full.width;
        float v0 = lo.y + (hi.y - lo.y) * (r.y - full.y) / full.height;
        float v1 = lo.y + (hi.y - lo.y) * (r.yMax() - full.y) / full.height;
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

void FrameBuilder::Impl::AddText(Text& text, const Rect& rect, const glm::mat4& world, float groupAlpha,
                                 CanvasUnit& unit) {
    if (text.text.empty()) return;
    glm::vec4 colour = text.color;
    colour.a *= groupAlpha;
    if (colour.a <= 0.0f) return;
    auto font = text.fontOrBuiltIn();
    if (!font) return;
    TextCacheEntry& entry = texts[text.instanceId()];
    TextKey& key = entry.key;
    Color32 c = Color32::FromFloat(colour);
    bool same = entry.lastFrame != 0 && key.text == text.text && key.font == font.get() &&
                key.atlasGeneration == font->atlasGeneration() && key.fontSize == text.fontSize &&
                key.fontStyle == text.fontStyle && key.lineSpacing == text.lineSpacing &&
                key.alignment == text.alignment && key.horizontal == text.horizontalOverflow &&
                key.vertical == text.verticalOverflow && key.richText == text.supportRichText && key.rect == rect &&
                key.color == c;
    if (!same) {
        auto result = text.GenerateQuads();
        entry.quads = std::move(result.quads);
        entry.atlas = result.atlas ? result.atlas : font->atlas();
        key.text = text.text;
        key.font = font.get();
        // Generating may have grown the atlas: key on the generation the quads were made for.
        key.atlasGeneration = result.atlasGeneration;
        key.fontSize = text.fontSize;
        key.fontStyle = text.fontStyle;
        key.lineSpacing = text.lineSpacing;
        key.alignment = text.alignment;
        key.horizontal = text.horizontalOverflow;
        key.vertical = text.verticalOverflow;
        key.richText = text.supportRichText;
        key.rect = rect;
        key.color = c;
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

void FrameBuilder::Build(Engine& engine, FrameDrawList& out, PassDrawer* drawer) {
    Impl& impl = *impl_;
    ++impl.frame;
    out.Clear();
    out.width = std::max(App().screenWidth, 1);
    out.height = std::max(App().screenHeight, 1);

    // Roots in hierarchy order: each loaded scene's roots, then the objects that survive loads.
    impl.usedUnits = 0;
    auto& scenes = engine.scenes();
    auto walkScene = [&](const Scene& scene) {
        for (SceneObject* root : scene.GetRootGameObjects()) impl.Walk(root->transform(), glm::mat4(1.0f), -1, 1.0f);
    };
    for (int i = 0; i < scenes.sceneCount(); ++i) walkScene(scenes.GetSceneAt(i));
    walkScene(scenes.dontDestroyOnLoadScene());

    // Labels not drawn this frame lose their cached layout.
    std::erase_if(impl.texts, [&](const auto& item) { return item.second.lastFrame != impl.frame; });

    std::vector<Camera*> cameras = Camera::allCameras();
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

    // Units sort by sorting order, equal ones staying in hierarchy order (the order the walk found
    // them); their vertices go into one buffer in that order.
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

    // The brightest directional light lights the frame.
    const Light* sun = nullptr;
    for (const Light* light : Light::allLights()) {
        if (light->type != LightType::Directional) continue;
        if (!sun || light->intensity * glm::length(glm::vec3(light->color)) >
                        sun->intensity * glm::length(glm::vec3(sun->color))) {
            sun = light;
        }
    }
    out.light = DirectionalLight{};
    if (sun) {
        out.light.direction = glm::normalize(sun->transform().forward());
        out.light.color = glm::vec3(sun->color) * sun->intensity;
    }
    out.ambient = glm::vec3(Light::ambientLight);
    impl.meshes.clear();
    CollectRenderers(impl.renderers);
    impl.GatherListeners();

    // Culling: each camera, after its OnPreCull, takes the renderers inside its view.
    const std::uint64_t stamp = NextCullStamp();
    const glm::mat4 screen = glm::ortho(0.0f, static_cast<float>(out.width), 0.0f, static_cast<float>(out.height),
                                        -100000.0f, 100000.0f);
    std::size_t passes = 0;
    // Held by reference: an event may destroy a camera further down the list.
    std::vector<Ref<Camera>> listedCameras(cameras.begin(), cameras.end());
    for (const Ref<Camera>& camera : listedCameras) {
        if (!camera) continue;
        impl.Raise(&camera->gameObject(), "OnPreCull", [](RenderEventListener& l) { l.OnPreCull(); });
        Camera* listed = camera.get();
        if (!listed || !listed->isActiveAndEnabled()) continue;
        if (passes == impl.work.size()) impl.work.emplace_back();
        Impl::PassWork& work = impl.work[passes++];
        work.camera = camera;
        work.drawn.clear();
        CameraPass pass;
        pass.camera = listed;
        pass.pixelRect = listed->pixelRect();
        pass.clearFlags = listed->clearFlags;
        pass.backgroundColor = listed->backgroundColor;
        pass.view = listed->worldToCameraMatrix();
        pass.projection = listed->projectionMatrix();
        // A camera without pixels sees nothing.
        if (pass.pixelRect.width >= 1.0f && pass.pixelRect.height >= 1.0f) {
            const Frustum frustum = Frustum::FromViewProjection(pass.projection * pass.view);
            for (std::size_t i = 0; i < impl.renderers.size(); ++i) {
                RendererItem& item = impl.renderers[i];
                if (!SeenBy(*listed, item.layer) || !frustum.Intersects(item.bounds)) continue;
                // An earlier camera's OnPreCull may have destroyed it.
                Renderer* renderer = item.renderer.get();
                if (!renderer) continue;
                if (!item.collected) {
                    item.first = static_cast<std::uint32_t>(impl.meshes.size());
                    item.count = CollectRendererDraws(*renderer, item.mesh, item.model, impl.meshes);
                    item.collected = true;
                }
                if (item.count == 0) continue;  // nothing of it is drawn: no material for any part
                work.drawn.push_back(static_cast<std::uint32_t>(i));
                renderer->seenInFrame_ = stamp;
            }
        }
        out.cameras.push_back(std::move(pass));
    }
    impl.RaiseVisibility(stamp);

    for (std::size_t p = 0; p < passes; ++p) {
        if (!impl.work[p].camera) out.cameras[p].camera = nullptr;
    }
    if (drawer) drawer->BeginFrame(out);
    for (std::size_t p = 0; p < passes; ++p) {
        CameraPass& pass = out.cameras[p];
        Impl::PassWork& work = impl.work[p];
        impl.FillPass(pass, work, sorted, screen);
        Camera* camera = work.camera.get();
        if (camera) impl.Raise(&camera->gameObject(), "OnPreRender", [](RenderEventListener& l) { l.OnPreRender(); });
        if (!work.camera) pass.camera = nullptr;
        if (drawer && pass.camera) drawer->DrawPass(out, pass);
        for (const SceneObject* object : impl.listenerObjects) {
            impl.Raise(object, "OnRenderObject", [](RenderEventListener& l) { l.OnRenderObject(); });
        }
        if ((camera = work.camera.get())) {
            impl.Raise(&camera->gameObject(), "OnPostRender", [](RenderEventListener& l) { l.OnPostRender(); });
        }
        if (drawer && pass.camera && work.camera) impl.PostProcess(pass, work, *drawer);
    }
    for (CanvasUnit* unit : sorted) {
        bool overlay = unit->mode == RenderMode::ScreenSpaceOverlay ||
                       (unit->mode == RenderMode::ScreenSpaceCamera && unit->camera == nullptr);
        if (!overlay) continue;
        CanvasLayer layer = unit->layer;
        layer.viewProjection = screen;
        out.overlays.push_back(std::move(layer));
    }
    if (drawer) drawer->EndFrame(out);
}

void FrameBuilder::Impl::GatherListeners() {
    // Refilled every frame: objects come and go, and a key must not outlive its object.
    listeners.clear();
    listenerObjects.clear();
    const auto& all = RenderEventListener::all();
    for (RenderEventListener* listener : all) {
        auto* component = dynamic_cast<Component*>(listener);
        if (!component || !component->IsAlive()) continue;
        const SceneObject* object = &component->gameObject();
        auto& entries = listeners[object];
        if (entries.empty()) listenerObjects.push_back(object);
        entries.push_back(ListenerEntry{listener, Ref<Component>(component), dynamic_cast<Behaviour*>(component)});
    }
}

template <typename Call>
void FrameBuilder::Impl::Raise(const SceneObject* object, std::string_view what, Call&& call) {
    if (listenerObjects.empty()) return;
    auto found = listeners.find(object);
    if (found == listeners.end()) return;
    // The entries stay put during the calls: the map is only refilled when the next frame begins.
    for (const ListenerEntry& entry : found->second) {
        if (!entry.active()) continue;
        RunGuarded(what, [&] { call(*entry.listener); });
    }
}

void FrameBuilder::Impl::RaiseVisibility(std::uint64_t stamp) {
    auto& visible = VisibleRenderers();
    // Those no camera sees any more (including the disabled ones, which no longer draw).
    std::vector<Ref<Renderer>> previous;
    previous.swap(visible);
    for (const Ref<Renderer>& ref : previous) {
        Renderer* renderer = ref.get();
        if (!renderer || !renderer->visible_ || renderer->seenInFrame_ == stamp) continue;
        renderer->visible_ = false;
        Raise(&renderer->gameObject(), "OnBecameInvisible", [](RenderEventListener& l) { l.OnBecameInvisible(); });
    }
    for (RendererItem& item : renderers) {
        Renderer* renderer = item.renderer.get();
        if (!renderer || renderer->seenInFrame_ != stamp) continue;
        visible.push_back(item.renderer);
        if (renderer->visible_) continue;
        renderer->visible_ = true;
        Raise(&renderer->gameObject(), "OnBecameVisible", [](RenderEventListener& l) { l.OnBecameVisible(); });
    }
}

void FrameBuilder::Impl::FillPass(CameraPass& pass, PassWork& work, const std::vector<CanvasUnit*>& sorted,
                                  const glm::mat4& screen) {
    Camera* camera = work.camera.get();
    if (!camera) return;
    const glm::vec3 eye = camera->transform().position();
    const glm::vec3 forward = camera->transform().forward();
    auto take = [&](const MeshItem& item) {
        MeshDraw draw = item.draw;
        draw.viewDepth = glm::dot(item.center - eye, forward);
        (draw.transparent ? pass.transparent : pass.opaque).push_back(std::move(draw));
    };
    for (std::uint32_t index : work.drawn) {
        RendererItem& item = renderers[index];
        Renderer* renderer = item.renderer.get();
        if (!renderer) continue;
        if (listenerObjects.empty() || !listeners.contains(&renderer->gameObject())) {
            for (std::uint32_t i = 0; i < item.count; ++i) take(meshes[item.first + i]);
            continue;
        }
        Raise(&renderer->gameObject(), "OnWillRenderObject", [](RenderEventListener& l) { l.OnWillRenderObject(); });
        // The listener may have changed what the renderer draws: take its draws again.
        renderer = item.renderer.get();
        if (!renderer || !renderer->isActiveAndEnabled()) continue;
        refreshed.clear();
        CollectRendererDraws(*renderer, refreshed);
        for (const MeshItem& fresh : refreshed) take(fresh);
    }
    std::stable_sort(pass.opaque.begin(), pass.opaque.end(), [](const MeshDraw& a, const MeshDraw& b) {
        if (a.shading != b.shading) return a.shading < b.shading;
        if (a.texture != b.texture) return a.texture < b.texture;
        return std::tie(a.color.r, a.color.g, a.color.b, a.color.a) < std::tie(b.color.r, b.color.g, b.color.b, b.color.a);
    });
    std::stable_sort(pass.transparent.begin(), pass.transparent.end(),
                     [](const MeshDraw& a, const MeshDraw& b) { return a.viewDepth > b.viewDepth; });
    if (!(camera = work.camera.get())) return;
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
}

void FrameBuilder::Impl::PostProcess(const CameraPass& pass, PassWork& work, PassDrawer& drawer) {
    Camera* camera = work.camera.get();
    auto found = listenerObjects.empty() ? listeners.end() : listeners.find(&camera->gameObject());
    if (found == listeners.end()) return;
    std::vector<ListenerEntry> effects;
    for (const ListenerEntry& entry : found->second) {
        if (entry.active() && entry.listener->WantsRenderImage()) effects.push_back(entry);
    }
    if (effects.empty()) return;
    const int width = std::max(static_cast<int>(pass.pixelRect.width), 1);
    const int height = std::max(static_cast<int>(pass.pixelRect.height), 1);
    for (auto& image : work.image) {
        if (!image || image->width() != width || image->height() != height) {
            image = std::make_shared<RenderTexture>(width, height);
            image->setName(camera->gameObject().name() + " image");
        }
    }
    if (!drawer.ReadPassImage(pass, *work.image[0])) return;
    for (const ListenerEntry& entry : effects) {
        if (!entry.active()) continue;
        const auto& source = work.image[0];
        const auto& destination = work.image[1];
        // The destination starts as the source, so a listener that changes a few pixels (or fails)
        // loses nothing; on the GPU when the source is there.
        Graphics::Blit(*source, *destination);
        RunGuarded("OnRenderImage", [&] { entry.listener->OnRenderImage(source, destination); });
        // This listener's result is what the next one (or the frame) takes.
        std::swap(work.image[0], work.image[1]);
    }
    drawer.WritePassImage(pass, *work.image[0]);
}

}  // namespace vanta
