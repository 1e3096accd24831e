// Lua classes for component types declared in the component registry: every declared setting
// reads and writes as a field, converted through its JSON form, so a new component type needs no
// glue of its own.
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "script/LuaClass.h"
#include "script/LuaContext.h"

namespace vanta::script::detail {

namespace {

// Hands the object Lua assigned to an object setting to the field's decoder.
class AssignedObject : public FieldContext {
public:
    explicit AssignedObject(SceneObject* object) : object_(object) {}
    SceneObject* ResolveObject(const std::string&) const override { return object_; }
    SceneObject* Remap(SceneObject* original) const override { return original; }

private:
    SceneObject* object_;
};

// Finds the object an object setting's path names: first inside the component's own tree.
SceneObject* ResolvePath(const Component& owner, const std::string& path) {
    auto slash = path.find('/');
    std::string rootName = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    Transform* root = &owner.transform().root();
    if (root->gameObject().name() != rootName) {
        SceneObject* found = SceneObject::Find(rootName);
        if (!found) return nullptr;
        root = &found->transform();
    }
    Transform* target = rest.empty() ? root : root->Find(rest);
    return target ? &target->gameObject() : nullptr;
}

int VectorSize(const std::string& kind) {
    if (kind == "vec2") return 2;
    if (kind == "vec3") return 3;
    if (kind == "vec4" || kind == "quat") return 4;
    return 0;
}

const char* VectorClass(const std::string& kind) {
    if (kind == "vec2") return "Vector2";
    if (kind == "vec3") return "Vector3";
    if (kind == "quat") return "Quaternion";
    return "Vector4";
}

void PushField(lua_State* L, const FieldInfo& field, const Component& component) {
    nlohmann::json value = field.get(component);
    if (int n = VectorSize(field.kind); n && value.is_array()) {
        float values[4] = {0, 0, 0, field.kind == "quat" ? 1.0f : 0.0f};
        for (int i = 0; i < n && i < static_cast<int>(value.size()); ++i) values[i] = value[i].get<float>();
        PushVector(L, values, n, VectorClass(field.kind));
    } else if (field.kind == "color" && value.is_array()) {
        Color colour;
        FieldCodec<Color>::FromJson(colour, value, AssignedObject(nullptr));
        PushColor(L, colour);
    } else if (field.kind == "object") {
        SceneObject* object = value.is_string() ? ResolvePath(component, value.get<std::string>()) : nullptr;
        PushObject(L, object, typeid(SceneObject));
    } else {
        PushJson(L, value);
    }
}

void SetField(lua_State* L, const FieldInfo& field, Component& component, int index) {
    static const AssignedObject none(nullptr);
    nlohmann::json value;
    if (field.kind == "bool") {
        value = Stack<bool>::Get(L, index);
    } else if (field.kind == "int") {
        value = Stack<long long>::Get(L, index);
    } else if (field.kind == "float") {
        value = Stack<double>::Get(L, index);
    } else if (field.kind == "string") {
        value = Stack<std::string>::Get(L, index);
    } else if (int n = VectorSize(field.kind)) {
        float values[4] = {0, 0, 0, field.kind == "quat" ? 1.0f : 0.0f};
        GetVector(L, index, values, n, VectorClass(field.kind));
        value = nlohmann::json::array();
        for (int i = 0; i < n; ++i) value.push_back(values[i]);
    } else if (field.kind == "color") {
        value = FieldCodec<Color>::ToJson(GetColor(L, index));
    } else if (field.kind == "object") {
        SceneObject* target = nullptr;
        if (!lua_isnil(L, index)) {
            Object* object = static_cast<Object*>(ToHost(L, index, typeid(Object), &CastFromObject<Object>, false));
            target = dynamic_cast<SceneObject*>(object);
            if (auto* asComponent = dynamic_cast<Component*>(object)) target = &asComponent->gameObject();
            if (!target) ThrowTypeError(L, index, "VantaEngine.SceneObject");
        }
        if (!target) {
            field.set(component, nullptr, none);
            return;
        }
        field.set(component, "", AssignedObject(target));
        return;
    } else {
        value = GetJson(L, index);
    }
    field.set(component, value, none);
}

}  // namespace

ClassInfo* ComponentClass(LuaState& state, const std::string& typeName) {
    const ComponentTypeInfo* info = ComponentRegistry::Instance().Find(typeName);
    if (!info) return nullptr;
    ClassInfo* cls = FindClass(state, info->type);
    if (!cls) {
        cls = &DefineClass(
            state, info->name, info->type, [](Object* o) -> void* { return dynamic_cast<Component*>(o); }, nullptr);
    }
    if (!cls->base && cls->type != typeid(Component) && FindClass(state, typeid(Component))) {
        SetBase(state, *cls, typeid(Component), [](void* p) { return p; });
    }
    for (const FieldInfo& field : info->fields) {
        if (HasProperty(*cls, field.name)) continue;
        AddProperty(
            state, *cls, field.name,
            [field](lua_State* L) {
                PushField(L, field, Stack<Component>::Get(L, 1));
                return 1;
            },
            [field](lua_State* L) {
                SetField(L, field, Stack<Component>::Get(L, 1), 2);
                return 0;
            });
    }
    return cls;
}

}  // namespace vanta::script::detail
