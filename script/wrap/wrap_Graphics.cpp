// Image post-processing under VantaEngine: the pixels of a RenderTexture (the images of
// OnRenderImage), materials as a blit's tint, and Graphics.Blit.
//
//   function Effect:OnRenderImage(source, destination)
//       VantaEngine.Graphics.Blit(source, destination, self.tint)  -- or per pixel:
//       destination:SetPixel(0, 0, source:GetPixel(0, 0))
//   end
//
// Pixels are VantaEngine.Color values (0..1 per channel), addressed from the bottom-left corner;
// GetPixels/SetPixels list them row by row, bottom row first.
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/image/RenderTexture.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_Graphics(LuaState& state) {
    ClassBuilder<RenderTexture>(state, "VantaEngine.RenderTexture")
        .Method("GetPixel", [](RenderTexture& self, int x, int y) { return Color(self.GetPixel(x, y).ToFloat()); })
        .Method("SetPixel", [](RenderTexture& self, int x, int y, Color colour) {
            self.SetPixel(x, y, Color32::FromFloat(colour));
        })
        .Method("GetPixels",
                [](RenderTexture& self) {
                    // Read only: the pixels stay current wherever they are held.
                    std::span<const Color32> pixels = std::as_const(self).pixels();
                    std::vector<Color> out;
                    out.reserve(pixels.size());
                    for (Color32 pixel : pixels) out.emplace_back(pixel.ToFloat());
                    return out;
                })
        .Method("SetPixels",
                [](RenderTexture& self, const std::vector<Color>& colours) {
                    if (colours.size() != static_cast<std::size_t>(self.width()) * self.height()) {
                        throw std::invalid_argument("SetPixels: " + std::to_string(colours.size()) + " colours for " +
                                                    std::to_string(self.width()) + " x " +
                                                    std::to_string(self.height()) + " pixels");
                    }
                    // Every pixel is written: a copy the GPU holds need not be fetched first.
                    auto pixels = self.pixelsToOverwrite();
                    for (std::size_t i = 0; i < colours.size(); ++i) pixels[i] = Color32::FromFloat(colours[i]);
                })
        .Method("Clear", [](RenderTexture& self, Color colour) { self.Clear(Color32::FromFloat(colour)); });

    ClassBuilder<Material>(state, "VantaEngine.Material")
        .Base<Object>()
        .Static("New", [](std::optional<std::string> shader) { return std::make_shared<Material>(shader.value_or("Standard")); })
        .Property("name", [](Material& self) { return self.name(); }, [](Material& self, std::string name) {
            self.setName(std::move(name));
        })
        .Property("shader", [](Material& self) { return self.shader(); }, [](Material& self, std::string shader) {
            self.setShader(std::move(shader));
        })
        .Property("color", [](Material& self) { return Color(self.color()); }, [](Material& self, Color colour) {
            self.setColor(colour);
        });

    struct GraphicsTag {};
    ClassBuilder<GraphicsTag>(state, "VantaEngine.Graphics")
        .Static("Blit", [](const RenderTexture& source, RenderTexture& destination, Material* material) {
            Graphics::Blit(source, destination, material);
        });
}

}  // namespace vanta::script::wrap
