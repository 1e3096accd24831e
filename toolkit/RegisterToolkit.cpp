#include "toolkit/RegisterToolkit.h"

#include "engine/scene/ComponentRegistry.h"
#include "toolkit/anim/AnimationController.h"
#include "toolkit/text/TextMeshEffect.h"
#include "toolkit/water/WaterBall.h"
#include "toolkit/water/WaterWave.h"
#include "toolkit/water/WaterWobble.h"

namespace toolkit {

void RegisterToolkitComponents() {
    using vanta::ComponentRegistry;
    if (ComponentRegistry::Instance().Find<TextMeshEffect>()) return;
    ComponentRegistry::Register<TextMeshEffect>("TextMeshEffect")
        .Extends<vanta::Shadow>()
        .Field("Magnitude", &TextMeshEffect::Magnitude)
        .Field("Speed", &TextMeshEffect::Speed)
        .Field("CharacterInterval", &TextMeshEffect::CharacterInterval)
        .Field("RotateAngles", &TextMeshEffect::RotateAngles)
        .Field("StartIndex", &TextMeshEffect::StartIndex)
        .Field("EndIndex", &TextMeshEffect::EndIndex)
        .Field("MultiVerticsCount", &TextMeshEffect::MultiVerticsCount)
        .Field("AllScope", &TextMeshEffect::AllScope)
        .Field("Ouline", &TextMeshEffect::Ouline)
        .Field("SingleOritied", &TextMeshEffect::SingleOritied)
        .Field("GradientColor", &TextMeshEffect::GradientColor)
        .Field("Color_Honrizontal", &TextMeshEffect::Color_Honrizontal)
        .Field("useASCII_Line", &TextMeshEffect::useASCII_Line)
        .Field("maxHeightAdd", &TextMeshEffect::maxHeightAdd)
        .Field("ColorGrad", &TextMeshEffect::ColorGrad)
        .Event("onHeightResize", &TextMeshEffect::onHeightResize)
        .Method("CaculateCharacterAdvance", &TextMeshEffect::CaculateCharacterAdvance);
    ComponentRegistry::Register<AnimationController>("AnimationController")
        .Field("m_animation", &AnimationController::m_animation)
        .Field("AnimationStateName", &AnimationController::AnimationStateName)
        .Field("playOnEnable", &AnimationController::playOnEnable)
        .Field("completeDiable", &AnimationController::completeDiable)
        .Event("onDisable", &AnimationController::onDisable)
        .Method("CompleteTool", &AnimationController::CompleteTool);
    ComponentRegistry::Register<ParticleAction>("ParticleAction")
        .Event("onStop", &ParticleAction::onStop)
        .Method("OnParticleSystemStopped", &ParticleAction::OnParticleSystemStopped);
    ComponentRegistry::Register<DestroyAnimCallback>("DestroyAnimCallback")
        .Method("AnimationCallback_Destroy", &DestroyAnimCallback::AnimationCallback_Destroy);
    ComponentRegistry::Register<WaterBall>("WaterBall")
        .Field("_WaterBallParticleSystem", &WaterBall::_WaterBallParticleSystem)
        .Field("_SpeedCurve", &WaterBall::_SpeedCurve)
        .Field("_Speed", &WaterBall::_Speed)
        .Field("_SplashPrefab", &WaterBall::_SplashPrefab)
        .Field("_SpillPrefab", &WaterBall::_SpillPrefab);
    ComponentRegistry::Register<WaterWave>("WaterWave").Field("m_Offset", &WaterWave::m_Offset);
    ComponentRegistry::Register<WaterWobble>("WaterWobble")
        .Field("baseColor", &WaterWobble::baseColor)
        .Field("faceColor", &WaterWobble::faceColor)
        .Field("Intensity", &WaterWobble::Intensity)
        .Field("MaxWobble", &WaterWobble::MaxWobble)
        .Field("WobbleSpeed", &WaterWobble::WobbleSpeed)
        .Field("Recovery", &WaterWobble::Recovery);
}

}  // namespace toolkit
