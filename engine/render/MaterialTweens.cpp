/*
 * Animates a material's float property by reading and writing it through closures.
 */
#include "engine/render/MaterialTweens.h"

#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace vanta {

TweenPtr DOFloat(Material& material, int propertyId, float value, float duration) {
    // The closures hold a plain pointer, which does not keep the material alive, hence the link to
    // the material.
    Material* m = &material;
    return LinkTo(Tween::To([m, propertyId] { return m->GetFloat(propertyId); },
                            [m, propertyId](float v) { m->SetFloat(propertyId, v); }, value, duration),
                  material);
}

TweenPtr DOFloat(Material& material, std::string_view property, float value, float duration) {
    return DOFloat(material, Shader::PropertyToID(property), value, duration);
}

}  // namespace vanta
