/*
 * Scrolls a material's main texture by adding m_Offset to a running offset each frame, so the
 * speed follows the frame rate.
 */
#include "toolkit/water/WaterWave.h"

#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/SceneObject.h"

namespace toolkit {

WaterWave::WaterWave() : texID(vanta::Shader::PropertyToID("_MainTex")) {}

void WaterWave::Start() {
    // Without a renderer shardMat is not assigned here, and the null checks then skip the
    // scrolling.
    if (auto* renderer = gameObject().GetComponent<vanta::Renderer>()) shardMat = renderer->sharedMaterial();
    if (shardMat) shardMat->SetTextureOffset(texID, deltaOffset);
}

void WaterWave::Update() {
    deltaOffset += m_Offset;
    if (shardMat) shardMat->SetTextureOffset(texID, deltaOffset);
}

}  // namespace toolkit
