/*
 * Gives tests a UI harness whose constructor registers the component types behind a static flag,
 * so a test process does it once however many fixtures it builds.
 */
#pragma once
// The toolkit's components registered once, on an engine stepped in exact binary frame times.
#include "engine/anim/RegisterAnim.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RegisterUi.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "toolkit/RegisterToolkit.h"

namespace toolkit::test {

class ToolkitHarness : public vanta::test::UiHarness {
protected:
    ToolkitHarness() {
        static bool registered = false;
        if (!registered) {
            vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
            vanta::RegisterUiComponents();
            vanta::RegisterRenderComponents();
            vanta::RegisterAnimComponents();
            RegisterToolkitComponents();
            registered = true;
        }
        // An eighth of a second adds up without rounding: four steps make exactly 0.5, so tests
        // can compare times directly.
        clock().setDelta(0.125);
    }
};

}  // namespace toolkit::test
