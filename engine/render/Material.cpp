/*
 * Copies a material, whole or by values alone.
 */
#include "engine/render/Material.h"

namespace vanta {

Material::Material(const Material& source)
    : Object(), PropertySheet(source), renderQueue(source.renderQueue), name_(source.name_), shader_(source.shader_) {}

Material::~Material() = default;

void Material::CopyPropertiesFromMaterial(const Material& other) {
    // Assigns the whole sheet, so values only this material had are dropped.
    static_cast<PropertySheet&>(*this) = static_cast<const PropertySheet&>(other);
    renderQueue = other.renderQueue;
}

}  // namespace vanta
