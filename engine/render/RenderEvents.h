#pragma once
// Render events: what the frame builder (FrameDrawList.h) tells the components of the objects it
// draws and of the cameras that draw them. A component takes part by implementing
// RenderEventListener; the listener registers itself while it exists, so a frame without any
// listener costs nothing extra.
//
// Who hears what. Every event goes to the listeners of one object that are active and enabled when
// the event is raised (a listener switched off by an earlier event misses the later ones):
//  - OnBecameVisible / OnBecameInvisible: the renderer's object, when the renderer becomes seen by
//    at least one camera (its world bounds inside the camera's frustum and its layer in the
//    camera's cullingMask) or stops being seen by any. Raised only on a change, once per frame at
//    most. A renderer that is disabled, or its object deactivated, counts as seen by none; a
//    destroyed renderer drops out silently.
//  - OnPreCull, OnPreRender, OnPostRender, OnRenderImage: the camera's object.
//  - OnWillRenderObject: the renderer's object, once per camera that draws the renderer, before
//    the draw is taken (a listener may still change the renderer's materials or move its object
//    for that camera's draw).
//  - OnRenderObject: every object with a listener (renderer or not), once per camera, after the
//    camera drew its scene.
//
// Order in one frame, cameras in their drawing order (ascending depth):
//   1. for each camera: OnPreCull, then the camera culls;
//   2. OnBecameVisible / OnBecameInvisible for the renderers whose visibility changed;
//   3. for each camera: OnWillRenderObject for each object it draws, OnPreRender, the camera draws
//      (meshes, then its canvases), OnRenderObject, OnPostRender, OnRenderImage.
//
// OnRenderImage is the camera's image post-process. When a listener on the camera's object wants
// it (WantsRenderImage), the camera's drawn image is read into `source` (its viewport, RGBA8,
// bottom row first), `destination` starts as a copy of it, the listener writes `destination`, and
// `destination` replaces the camera's image in the frame. Several listeners on one object run in
// component order, each one's destination the next one's source. The images are the builder's own
// and are reused next frame: hold pixels across frames by copying them. Without a drawing backend
// (a frame built headless) there is no image, so OnRenderImage is not raised; every other event is.
#include <memory>
#include <vector>

namespace vanta {

class RenderTexture;

class RenderEventListener {
public:
    RenderEventListener();
    virtual ~RenderEventListener();
    RenderEventListener(const RenderEventListener&) = delete;
    RenderEventListener& operator=(const RenderEventListener&) = delete;

    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
    virtual void OnWillRenderObject() {}
    virtual void OnRenderObject() {}
    // Asked once per camera and frame; true makes the camera capture its image for OnRenderImage.
    virtual bool WantsRenderImage() const { return false; }
    virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& /*source*/,
                               const std::shared_ptr<RenderTexture>& /*destination*/) {}

    // Every listener that exists now, in the order they were made.
    static const std::vector<RenderEventListener*>& all();
};

}  // namespace vanta
