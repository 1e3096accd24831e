#include "toolkit/RegisterToolkit.h"

#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"
#include "toolkit/decal/MeshDecal.h"
#include "toolkit/mesh/MatInsrance_Set.h"
#include "toolkit/mesh/MeshGenerate.h"
#include "toolkit/mesh/OutGlowGenerator.h"
#include "toolkit/slime/SlimeAttachment.h"
#include "toolkit/slime/SlimeController.h"
#include "toolkit/slime/SlimeDeformer.h"

void RegisterToolkitComponents() {
    using vanta::AssetField;
    using vanta::AssetListField;
    using vanta::ComponentRegistry;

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
    ComponentRegistry::Register<AttachmentPos>("AttachmentPos")
        .Property(AssetListField("attachments", &AttachmentPos::attachments, "template"));
    ComponentRegistry::Register<SlimeController>("SlimeController")
        .Field("slider", &SlimeController::slider)
        .Field("deformers", &SlimeController::deformers)
        .Field("icons", &SlimeController::icons)
        .Property(AssetListField("normalIcons", &SlimeController::normalIcons, "Sprite"))
        .Property(AssetListField("sellectedIcons", &SlimeController::sellectedIcons, "Sprite"))
        .Method("OnShapeBtnClicked", &SlimeController::OnShapeBtnClicked);

    ComponentRegistry::Register<MeshGenerate>("MeshGenerate")
        .Field("ResolusionX", &MeshGenerate::ResolusionX)
        .Field("ResolusionZ", &MeshGenerate::ResolusionZ)
        .Field("verticesScale", &MeshGenerate::verticesScale)
        .Field("Angles", &MeshGenerate::Angles)
        .Field("WaveLength", &MeshGenerate::WaveLength)
        .Method("GenerateMesh", &MeshGenerate::GenerateMesh)
        .Method("Flip", &MeshGenerate::Flip);
    ComponentRegistry::Register<OutGlowGenerator>("OutGlowGenerator")
        .Field("positionOffset", &OutGlowGenerator::positionOffset)
        .Field("fallBackColor", &OutGlowGenerator::fallBackColor)
        .Field("Alpha", &OutGlowGenerator::Alpha)
        .Field("radius", &OutGlowGenerator::radius)
        .Field("intensity", &OutGlowGenerator::intensity)
        .Method("DisableAll", &OutGlowGenerator::DisableAll);
    ComponentRegistry::Register<MainApp::MatInsrance_Set>("MainApp.MatInsrance_Set")
        .Field("ColorPropertyName", &MainApp::MatInsrance_Set::ColorPropertyName)
        .Field("IsHDRColor", &MainApp::MatInsrance_Set::IsHDRColor)
        .Field("intensity", &MainApp::MatInsrance_Set::intensity)
        .Field("IsReplaceMode", &MainApp::MatInsrance_Set::IsReplaceMode)
        .Field("color", &MainApp::MatInsrance_Set::color)
        .Field("Metallic", &MainApp::MatInsrance_Set::Metallic)
        .Field("Smoothness", &MainApp::MatInsrance_Set::Smoothness)
        .Method("RefreshMaterial", &MainApp::MatInsrance_Set::RefreshMaterial);
}
