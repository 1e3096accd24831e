// The procedural mesh and glow classes as Lua sees them. Planes come back as plain tables
// {normal = Vector3, distance = number}; a mesh passed "by reference" comes back as the result.
#include "toolkit/lua/wrap_MeshToolkit.h"

#include "engine/render/Mesh.h"
#include "script/LuaClass.h"
#include "toolkit/mesh/MatInsrance_Set.h"
#include "toolkit/mesh/MeshGenerate.h"
#include "toolkit/mesh/MeshUtil.h"
#include "toolkit/mesh/OutGlowGenerator.h"
#include "toolkit/mesh/StructCreater.h"

namespace toolkit::wrap {
namespace {

using namespace vanta::script;

// Leaves one new table on top of the stack and returns 1, so a caller can pass the value straight
// on as its Lua result count.
int PushPlane(lua_State* L, const vanta::Plane& plane) {
    lua_createtable(L, 0, 2);
    Stack<glm::vec3>::Push(L, plane.normal);
    lua_setfield(L, -2, "normal");
    lua_pushnumber(L, plane.distance);
    lua_setfield(L, -2, "distance");
    return 1;
}

// Plane(a, b, c), Plane(inNormal, inPoint) or Plane(inNormal, d).
int Plane(lua_State* L) {
    // The form is chosen by argument count, then by the type of the second argument, which is why
    // this is written as a raw Lua function and not as a typed binding.
    const int args = lua_gettop(L);
    if (args == 3) {
        return PushPlane(L, StructCreater::Plane(Stack<glm::vec3>::Get(L, 1), Stack<glm::vec3>::Get(L, 2),
                                                 Stack<glm::vec3>::Get(L, 3)));
    }
    // lua_type does not convert, so a numeric string is not taken as a distance and goes on to the
    // point form. Plane(n, 5) lands here, while Plane(n, p) with a vector p goes to the next test.
    if (args == 2 && lua_type(L, 2) == LUA_TNUMBER) {
        return PushPlane(L, StructCreater::Plane(Stack<glm::vec3>::Get(L, 1), static_cast<float>(lua_tonumber(L, 2))));
    }
    if (args == 2) return PushPlane(L, StructCreater::Plane(Stack<glm::vec3>::Get(L, 1), Stack<glm::vec3>::Get(L, 2)));
    // luaL_error does not return to its caller; the return statement only satisfies the signature.
    return luaL_error(L, "StructCreater.Plane takes (a, b, c), (inNormal, inPoint) or (inNormal, d)");
}

}  // namespace

void wrap_MeshToolkit(LuaState& state) {
    // New hands out a shared pointer, the same kind MeshGenerate holds and NonAllocateCopyMesh
    // takes. The two counts have no setter.
    ClassBuilder<vanta::Mesh>(state, "VantaEngine.Mesh")
        .Base<vanta::Object>()
        .Static("New", []() { return std::make_shared<vanta::Mesh>(); })
        .Property("name", &vanta::Mesh::name, &vanta::Mesh::setName)
        .Property("vertexCount", &vanta::Mesh::vertexCount)
        .Property("subMeshCount", &vanta::Mesh::subMeshCount)
        .Method("RecalculateNormals", &vanta::Mesh::RecalculateNormals)
        .Method("RecalculateBounds", &vanta::Mesh::RecalculateBounds)
        .Method("Clear", &vanta::Mesh::Clear);

    // Setting a field does not touch the mesh by itself. A new resolution or scale needs
    // GenerateMesh, while Angles and WaveLength take effect at the next Flip. Flip also derives
    // its hinge from ResolusionX and verticesScale, so changing those without a rebuild moves the
    // hinge off the sheet's edge.
    ClassBuilder<MeshGenerate>(state, "MeshGenerate")
        .Base<vanta::Behaviour>()
        .Field("ResolusionX", &MeshGenerate::ResolusionX)
        .Field("ResolusionZ", &MeshGenerate::ResolusionZ)
        .Field("verticesScale", &MeshGenerate::verticesScale)
        .Field("Angles", &MeshGenerate::Angles)
        .Field("WaveLength", &MeshGenerate::WaveLength)
        .Property("mesh", [](MeshGenerate& self) { return self.mesh; })
        .Method("GenerateMesh", &MeshGenerate::GenerateMesh)
        .Method("Flip", &MeshGenerate::Flip);

    ClassBuilder<MeshUtil>(state, "MeshUtil")
        .Static("NonAllocateCopyMesh", [](std::shared_ptr<vanta::Mesh> source, std::shared_ptr<vanta::Mesh> out) {
            // The lambda holds its own copy of the out pointer, so a pointer replaced during the
            // call would reach the script only through the return value.
            MeshUtil::NonAllocateCopyMesh(source, out);
            return out;
        });

    ClassBuilder<StructCreater>(state, "StructCreater").Static("Plane", &Plane);

    ClassBuilder<OutGlowGenerator>(state, "OutGlowGenerator")
        .Base<vanta::Behaviour>()
        .Field("Alpha", &OutGlowGenerator::Alpha)
        .Field("radius", &OutGlowGenerator::radius)
        .Field("intensity", &OutGlowGenerator::intensity)
        .Method("DisableAll", &OutGlowGenerator::DisableAll);

    // Assigned fields reach the renderer only when RefreshMaterial runs. A ColorPropertyName set
    // before Start is replaced there in replace mode or while IsURP is true.
    ClassBuilder<MainApp::MatInsrance_Set>(state, "MainApp.MatInsrance_Set")
        .Base<vanta::Behaviour>()
        .Field("ColorPropertyName", &MainApp::MatInsrance_Set::ColorPropertyName)
        .Field("IsHDRColor", &MainApp::MatInsrance_Set::IsHDRColor)
        .Field("intensity", &MainApp::MatInsrance_Set::intensity)
        .Field("IsReplaceMode", &MainApp::MatInsrance_Set::IsReplaceMode)
        .Field("color", &MainApp::MatInsrance_Set::color)
        .Field("Metallic", &MainApp::MatInsrance_Set::Metallic)
        .Field("Smoothness", &MainApp::MatInsrance_Set::Smoothness)
        .Method("RefreshMaterial", &MainApp::MatInsrance_Set::RefreshMaterial);
}

}  // namespace toolkit::wrap
