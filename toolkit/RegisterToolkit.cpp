/*
 * Declares the toolkit's components to the engine's component registry, tying a text name to a C++
 * type and further names to its members. The chained calls sort members by kind: Field for plain
 * values and references, Property for asset-backed members, Event for delegates, Method for
 * functions reachable by name, and Extends for what a base type already declares. The strings are
 * independent of the C++ identifiers, so renaming a member leaves its registered name alone, while
 * editing a string changes what data must use. One call to RegisterToolkitComponents does the
 * whole job and later calls return at once.
 */
#include "toolkit/RegisterToolkit.h"

#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"
#include "toolkit/anim/AnimationController.h"
#include "toolkit/decal/MeshDecal.h"
#include "toolkit/drag/CameraFocus.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/drag/DragPhysics.h"
#include "toolkit/mesh/MatInsrance_Set.h"
#include "toolkit/mesh/MeshGenerate.h"
#include "toolkit/mesh/OutGlowGenerator.h"
#include "toolkit/slime/SlimeAttachment.h"
#include "toolkit/slime/SlimeController.h"
#include "toolkit/slime/SlimeDeformer.h"
#include "toolkit/text/TextMeshEffect.h"
#include "toolkit/throw/ObjectShooter.h"
#include "toolkit/throw/ObjectThrower.h"
#include "toolkit/tube/TubeDraw.h"
#include "toolkit/tube/TubeMeshGenerator.h"
#include "toolkit/water/WaterBall.h"
#include "toolkit/water/WaterTubeController.h"
#include "toolkit/water/WaterWave.h"
#include "toolkit/water/WaterWobble.h"

namespace toolkit {

using vanta::AssetField;
using vanta::AssetListField;
using vanta::ComponentRegistry;

void RegisterToolkitComponents() {
    // The flag is set before the first registration, so a repeated call cannot register a type
    // twice. It is a plain bool without a lock, so calls from several threads must not overlap.
    static bool done = false;
    if (done) return;
    done = true;
    // Delegate members go through Event and the rest through Field. The three ...MethodName
    // entries are therefore ordinary values to the registry, separate from the hover and drop
    // events of similar name further down.
    ComponentRegistry::Register<Drag3D>("Drag3D")
        .Field("dragTarget", &Drag3D::dragTarget)
        .Field("rayCastCamera", &Drag3D::rayCastCamera)
        .Field("dragRayCastMask", &Drag3D::dragRayCastMask)
        .Field("dropRayCastMask", &Drag3D::dropRayCastMask)
        .Field("dragCheckUGUI", &Drag3D::dragCheckUGUI)
        .Field("dragIgnoreTop", &Drag3D::dragIgnoreTop)
        .Field("dropIgnoreBottom", &Drag3D::dropIgnoreBottom)
        .Field("isDragOriginPoint", &Drag3D::isDragOriginPoint)
        .Field("checkToolIsMoving", &Drag3D::checkToolIsMoving)
        .Field("totalTime", &Drag3D::totalTime)
        .Field("moveTime", &Drag3D::moveTime)
        .Field("m_Axis_X", &Drag3D::m_Axis_X)
        .Field("m_Axis_Y", &Drag3D::m_Axis_Y)
        .Field("m_Axis_Z", &Drag3D::m_Axis_Z)
        .Field("dragOffset", &Drag3D::dragOffset)
        .Field("dragOffsetZ", &Drag3D::dragOffsetZ)
        .Field("dragChangeScale", &Drag3D::dragChangeScale)
        .Field("dragChangeRotate", &Drag3D::dragChangeRotate)
        .Field("triggerPos", &Drag3D::triggerPos)
        .Field("circleProgress", &Drag3D::circleProgress)
        .Field("triggerType", &Drag3D::triggerType)
        .Field("triggerRadius", &Drag3D::triggerRadius)
        .Field("triggerRange", &Drag3D::triggerRange)
        .Field("sendHoverEvent", &Drag3D::sendHoverEvent)
        .Field("onHoverMethodName", &Drag3D::onHoverMethodName)
        .Field("onHoverOutMethodName", &Drag3D::onHoverOutMethodName)
        .Field("onDropMethodName", &Drag3D::onDropMethodName)
        .Field("releaseAutoBack", &Drag3D::releaseAutoBack)
        .Field("backEffect", &Drag3D::backEffect)
        .Field("backDuring", &Drag3D::backDuring)
        .Field("tweenEase", &Drag3D::tweenEase)
        .Event("DragValidCheckEvent", &Drag3D::DragValidCheckEvent)
        .Event("OnPrevBeginDragAction", &Drag3D::OnPrevBeginDragAction)
        .Event("OnBeginDragAction", &Drag3D::OnBeginDragAction)
        .Event("OnDragAction", &Drag3D::OnDragAction)
        .Event("OnHoverColliderAction", &Drag3D::OnHoverColliderAction)
        .Event("OnHoverColliderOutAction", &Drag3D::OnHoverColliderOutAction)
        .Event("OnPrevEndDragAction", &Drag3D::OnPrevEndDragAction)
        .Event("OnEndDragAction", &Drag3D::OnEndDragAction)
        .Event("OnTweenBackAction", &Drag3D::OnTweenBackAction)
        .Event("OnDropColliderAction", &Drag3D::OnDropColliderAction);
    // Registered in full, without Extends. Names shared with Drag3D, such as the ray cast masks
    // and the m_Axis entries, are bound to DragPhysics here, so a change to a common name has to
    // be made in both blocks.
    ComponentRegistry::Register<DragPhysics>("DragPhysics")
        .Field("rayCastCamera", &DragPhysics::rayCastCamera)
        .Field("rigidbody", &DragPhysics::rigidbody)
        .Field("childRigidbody", &DragPhysics::childRigidbody)
        .Field("forceMode", &DragPhysics::forceMode)
        .Field("forceMutil", &DragPhysics::forceMutil)
        .Field("dragRayCastMask", &DragPhysics::dragRayCastMask)
        .Field("dropRayCastMask", &DragPhysics::dropRayCastMask)
        .Field("dragCheckUGUI", &DragPhysics::dragCheckUGUI)
        .Field("dragIgnoreTop", &DragPhysics::dragIgnoreTop)
        .Field("dropIgnoreBottom", &DragPhysics::dropIgnoreBottom)
        .Field("isDragOriginPoint", &DragPhysics::isDragOriginPoint)
        .Field("m_Axis_X", &DragPhysics::m_Axis_X)
        .Field("m_Axis_Y", &DragPhysics::m_Axis_Y)
        .Field("m_Axis_Z", &DragPhysics::m_Axis_Z)
        .Event("OnBeginDragAction", &DragPhysics::OnBeginDragAction)
        .Event("OnDragAction", &DragPhysics::OnDragAction)
        .Event("OnEndDragAction", &DragPhysics::OnEndDragAction);
    // This type and ObjectThrower declare fields alone, so the registry offers no event or method
    // of theirs by name.
    ComponentRegistry::Register<ObjectShooter>("ObjectShooter")
        .Field("layerMask", &ObjectShooter::layerMask)
        .Field("launchForce", &ObjectShooter::launchForce)
        .Field("node", &ObjectShooter::node)
        .Field("nodeCount", &ObjectShooter::nodeCount)
        .Field("stepMarching", &ObjectShooter::stepMarching)
        .Field("gravityFactor", &ObjectShooter::gravityFactor);
    ComponentRegistry::Register<ObjectThrower>("ObjectThrower")
        .Field("throwforce", &ObjectThrower::throwforce)
        .Field("throwRate", &ObjectThrower::throwRate)
        .Field("throwable", &ObjectThrower::throwable);
    // radiuses is a list, even for a tube of one thickness. The path is not registered: it is
    // handed over in code through SetPoints and turned into a mesh by Rebuild.
    ComponentRegistry::Register<TubeMeshGenerator>("TubeMeshGenerator").Field("radiuses", &TubeMeshGenerator::radiuses);
    // p1 and p2 refer to the scene objects used as start and end caps. The drawn positions and the
    // generator reference tr are public as well but are runtime state, so they are left out.
    ComponentRegistry::Register<TubeDraw>("TubeDraw").Field("p1", &TubeDraw::p1).Field("p2", &TubeDraw::p2);
    // Extends brings in p1 and p2, which is why they are not repeated. _baseRigit is the rope's
    // head and needs a Rigidbody; _newRigit is the link template and needs both a Rigidbody and a
    // SpringJoint. If one of these is missing, adding a point logs a warning and spawns no link.
    ComponentRegistry::Register<TubeDrawDrop>("TubeDrawDrop")
        .Extends<TubeDraw>()
        .Field("_baseRigit", &TubeDrawDrop::_baseRigit)
        .Field("_newRigit", &TubeDrawDrop::_newRigit);
    // _CreationPoint is a transform that gives the spawned tube its position, and _WaterTubePrefab
    // is the object to copy. A copy of an inactive template stays inactive, so data that points at
    // one gets an inactive tube.
    ComponentRegistry::Register<WaterTubeController>("WaterTubeController")
        .Field("_update", &WaterTubeController::_update)
        .Field("_CreationPoint", &WaterTubeController::_CreationPoint)
        .Field("_WaterTubePrefab", &WaterTubeController::_WaterTubePrefab);
    // Fields alone again; the six names are the whole registered surface of this type.
    ComponentRegistry::Register<CameraFocus>("CameraFocus")
        .Field("lookTarget", &CameraFocus::lookTarget)
        .Field("followTarget", &CameraFocus::followTarget)
        .Field("offsets", &CameraFocus::offsets)
        .Field("duringTime", &CameraFocus::duringTime)
        .Field("distance", &CameraFocus::distance)
        .Field("canUpdate", &CameraFocus::canUpdate);


    // m_Material is a shared asset pointer, so it goes through AssetField and not Field. The six
    // geometry lists are registered so that a decal with serialized set can be rebuilt from stored
    // data on enable, without its source being clipped again. They belong together: if one were
    // dropped here, the loaded lists would differ in length and RefreshMesh would refuse them.
    ComponentRegistry::Register<MeshDecal>("MeshDecal")
        .Field("targetMesh", &MeshDecal::targetMesh)
        .Property(AssetField("m_Material", &MeshDecal::m_Material, "material"))
        .Field("offset", &MeshDecal::offset)
        .Field("removeBackfaces", &MeshDecal::removeBackfaces)
        .Field("serialized", &MeshDecal::serialized)
        .Field("hideComponents", &MeshDecal::hideComponents)
        .Field("vertices", &MeshDecal::vertices)
        .Field("normals", &MeshDecal::normals)
        .Field("tangents", &MeshDecal::tangents)
        .Field("uvs", &MeshDecal::uvs)
        .Field("originalUVs", &MeshDecal::originalUVs)
        .Field("triangles", &MeshDecal::triangles)
        .Method("Recalculate", &MeshDecal::Recalculate);

    // The string "forceDerection" repeats the member's spelling exactly. Correcting one side alone
    // would compile if it were the string, but data written with the old name would no longer
    // match.
    ComponentRegistry::Register<SlimeDeformer>("SlimeDeformer")
        .Field("pressRadius", &SlimeDeformer::pressRadius)
        .Field("pressForce", &SlimeDeformer::pressForce)
        .Field("dragRadius", &SlimeDeformer::dragRadius)
        .Field("dragForce", &SlimeDeformer::dragForce)
        .Field("dragThreshold", &SlimeDeformer::dragThreshold)
        .Field("forceDerection", &SlimeDeformer::forceDerection)
        .Field("springForce", &SlimeDeformer::springForce)
        .Field("damping", &SlimeDeformer::damping)
        .Field("enableUpdate", &SlimeDeformer::enableUpdate);
    ComponentRegistry::Register<SlimeAttachment>("SlimeAttachment")
        .Field("rotatable", &SlimeAttachment::rotatable)
        .Field("sinkFactor", &SlimeAttachment::sinkFactor);
    // A list of assets goes through AssetListField inside Property. Its last argument names the
    // kind of asset as text: "template" here, "Sprite" for the icon lists below, and "material"
    // for the single asset of MeshDecal.
    ComponentRegistry::Register<AttachmentPos>("AttachmentPos")
        .Property(AssetListField("attachments", &AttachmentPos::attachments, "template"));
    // Two registration routes meet here: slider, deformers and icons are ordinary fields, while
    // the two sprite lists are assets. OnShapeBtnClicked is declared as a Method so that it can be
    // reached by its name.
    ComponentRegistry::Register<SlimeController>("SlimeController")
        .Field("slider", &SlimeController::slider)
        .Field("deformers", &SlimeController::deformers)
        .Field("icons", &SlimeController::icons)
        .Property(AssetListField("normalIcons", &SlimeController::normalIcons, "Sprite"))
        .Property(AssetListField("sellectedIcons", &SlimeController::sellectedIcons, "Sprite"))
        .Method("OnShapeBtnClicked", &SlimeController::OnShapeBtnClicked);

    // GenerateMesh and Flip are registered next to the values, so both can be invoked by name as
    // well as from C++.
    ComponentRegistry::Register<MeshGenerate>("MeshGenerate")
        .Field("ResolusionX", &MeshGenerate::ResolusionX)
        .Field("ResolusionZ", &MeshGenerate::ResolusionZ)
        .Field("verticesScale", &MeshGenerate::verticesScale)
        .Field("Angles", &MeshGenerate::Angles)
        .Field("WaveLength", &MeshGenerate::WaveLength)
        .Method("GenerateMesh", &MeshGenerate::GenerateMesh)
        .Method("Flip", &MeshGenerate::Flip);
    // Five settings and one callable; DisableAll is the single entry here that acts and does not
    // just hold a value.
    ComponentRegistry::Register<OutGlowGenerator>("OutGlowGenerator")
        .Field("positionOffset", &OutGlowGenerator::positionOffset)
        .Field("fallBackColor", &OutGlowGenerator::fallBackColor)
        .Field("Alpha", &OutGlowGenerator::Alpha)
        .Field("radius", &OutGlowGenerator::radius)
        .Field("intensity", &OutGlowGenerator::intensity)
        .Method("DisableAll", &OutGlowGenerator::DisableAll);
    // The registered name carries a "MainApp." prefix written with a dot, although C++ spells the
    // scope with "::". The string is what counts for lookup, so the bare class name would not
    // match this entry.
    ComponentRegistry::Register<MainApp::MatInsrance_Set>("MainApp.MatInsrance_Set")
        .Field("ColorPropertyName", &MainApp::MatInsrance_Set::ColorPropertyName)
        .Field("IsHDRColor", &MainApp::MatInsrance_Set::IsHDRColor)
        .Field("intensity", &MainApp::MatInsrance_Set::intensity)
        .Field("IsReplaceMode", &MainApp::MatInsrance_Set::IsReplaceMode)
        .Field("color", &MainApp::MatInsrance_Set::color)
        .Field("Metallic", &MainApp::MatInsrance_Set::Metallic)
        .Field("Smoothness", &MainApp::MatInsrance_Set::Smoothness)
        .Method("RefreshMaterial", &MainApp::MatInsrance_Set::RefreshMaterial);
    // The base is the engine's Shadow, so its members come through Extends and this list holds
    // just what the effect adds. Shadow itself is not registered in this function.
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
    // onDisable is raised by CompleteTool and not by the OnDisable callback, so a listener bound
    // to it hears about a finished clip, not about each deactivation. CompleteTool is a Method
    // because an animation event calls it by name. SetNormalizeTime and GetTime take arguments and
    // are left out.
    ComponentRegistry::Register<AnimationController>("AnimationController")
        .Field("m_animation", &AnimationController::m_animation)
        .Field("AnimationStateName", &AnimationController::AnimationStateName)
        .Field("playOnEnable", &AnimationController::playOnEnable)
        .Field("completeDiable", &AnimationController::completeDiable)
        .Event("onDisable", &AnimationController::onDisable)
        .Method("CompleteTool", &AnimationController::CompleteTool);
    // The method does nothing but raise onStop, so both ends are registered: the name to call and
    // the event to listen to.
    ComponentRegistry::Register<ParticleAction>("ParticleAction")
        .Event("onStop", &ParticleAction::onStop)
        .Method("OnParticleSystemStopped", &ParticleAction::OnParticleSystemStopped);
    // No fields: the component exists to give an animation event a method name that destroys the
    // object.
    ComponentRegistry::Register<DestroyAnimCallback>("DestroyAnimCallback")
        .Method("AnimationCallback_Destroy", &DestroyAnimCallback::AnimationCallback_Destroy);
    // The leading underscores are part of the registered names, so data has to include them.
    ComponentRegistry::Register<WaterBall>("WaterBall")
        .Field("_WaterBallParticleSystem", &WaterBall::_WaterBallParticleSystem)
        .Field("_SpeedCurve", &WaterBall::_SpeedCurve)
        .Field("_Speed", &WaterBall::_Speed)
        .Field("_SplashPrefab", &WaterBall::_SplashPrefab)
        .Field("_SpillPrefab", &WaterBall::_SpillPrefab);
    ComponentRegistry::Register<WaterWave>("WaterWave").Field("m_Offset", &WaterWave::m_Offset);
    // Capitals count as well: baseColor and faceColor start in lower case, the other four do not,
    // and the strings follow the members.
    ComponentRegistry::Register<WaterWobble>("WaterWobble")
        .Field("baseColor", &WaterWobble::baseColor)
        .Field("faceColor", &WaterWobble::faceColor)
        .Field("Intensity", &WaterWobble::Intensity)
        .Field("MaxWobble", &WaterWobble::MaxWobble)
        .Field("WobbleSpeed", &WaterWobble::WobbleSpeed)
        .Field("Recovery", &WaterWobble::Recovery);
}

}  // namespace toolkit
