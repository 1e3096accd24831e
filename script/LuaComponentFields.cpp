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
    // Ignores the path it is asked for: the object is already known, so no lookup by name takes
    // place.
    SceneObject* ResolveObject(const std::string&) const override { return object_; }
    SceneObject* Remap(SceneObject* original) const override { return original; }

private:
    SceneObject* object_;
};

// Finds the object an object setting's path names: first inside the component's own tree.
SceneObject* ResolvePath(const Component& owner, const std::string& path) {
    // Splits at the first slash only: "Panel/Title/Text" gives root "Panel" and rest "Title/Text",
    // while "Panel" alone gives an empty rest.
    auto slash = path.find('/');
    std::string rootName = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    Transform* root = &owner.transform().root();
    // The component's own root is tried first, so an object of the same name elsewhere cannot win
    // over it. Only when the names differ does the global search run, and the rest of the path is
    // then followed from whatever it finds.
    if (root->gameObject().name() != rootName) {
        SceneObject* found = SceneObject::Find(rootName);
        if (!found) return nullptr;
        root = &found->transform();
    }
    // With no rest, as in "Panel" or "Panel/", the starting object itself is the answer.
    Transform* target = rest.empty() ? root : root->Find(rest);
    return target ? &target->gameObject() : nullptr;
}

// A setting's kind as its reads and writes branch on it, worked out once per field rather than by
// comparing the kind's text at every read.
struct FieldShape {
    enum class Kind { Json, Vector, Color, Object, Bool, Int, Float, String };
    Kind kind = Kind::Json;
    int size = 0;                  // vector components
    const char* vectorClass = "";  // "Vector3", "Quaternion", ...
    bool quaternion = false;
};

// The match is on the exact text; a kind not listed here becomes Json, which passes the value
// through without a type of its own.
FieldShape ShapeOf(const FieldInfo& field) {
    using Kind = FieldShape::Kind;
    const std::string& kind = field.kind;
    if (kind == "vec2") return {Kind::Vector, 2, "Vector2", false};
    if (kind == "vec3") return {Kind::Vector, 3, "Vector3", false};
    if (kind == "vec4") return {Kind::Vector, 4, "Vector4", false};
    if (kind == "quat") return {Kind::Vector, 4, "Quaternion", true};
    if (kind == "color") return {Kind::Color};
    if (kind == "object") return {Kind::Object};
    if (kind == "bool") return {Kind::Bool};
    if (kind == "int") return {Kind::Int};
    if (kind == "float") return {Kind::Float};
    if (kind == "string") return {Kind::String};
    return {};
}

// Reads the setting as JSON through the registry's getter, then pushes the Lua form its shape
// calls for. An object setting whose JSON is not a string, or whose path finds nothing, is pushed
// as a null object.
void PushField(lua_State* L, const FieldInfo& field, const FieldShape& shape, const Component& component) {
    using Kind = FieldShape::Kind;
    nlohmann::json value = field.get(component);
    if (shape.kind == Kind::Vector && value.is_array()) {
        // Components absent from the array keep these defaults. A quaternion's last one is 1, so
        // an empty array reads as the identity rotation (0, 0, 0, 1) rather than four zeros.
        float values[4] = {0, 0, 0, shape.quaternion ? 1.0f : 0.0f};
        // Bounded by both sizes: a vec3 stored as [1, 2] reads as (1, 2, 0), and elements past the
        // third are ignored.
        for (int i = 0; i < shape.size && i < static_cast<int>(value.size()); ++i) values[i] = value[i].get<float>();
        PushVector(L, values, shape.size, shape.vectorClass);
    } else if (shape.kind == Kind::Color && value.is_array()) {
        Color colour;
        FieldCodec<Color>::FromJson(colour, value, AssignedObject(nullptr));
        PushColor(L, colour);
    } else if (shape.kind == Kind::Object) {
        SceneObject* object = value.is_string() ? ResolvePath(component, value.get<std::string>()) : nullptr;
        PushObject(L, object, typeid(SceneObject));
    } else {
        // Also takes vector and color settings whose JSON is not an array, so they reach Lua as
        // plain JSON values.
        PushJson(L, value);
    }
}

// The reverse of PushField: the Lua value at `index` is read as the shape's type, turned into JSON
// and handed to the registry's setter. Object settings return early because they need a context of
// their own.
void SetField(lua_State* L, const FieldInfo& field, const FieldShape& shape, Component& component, int index) {
    using Kind = FieldShape::Kind;
    // One instance can serve every call because it holds only a null pointer and never changes.
    static const AssignedObject none(nullptr);
    nlohmann::json value;
    switch (shape.kind) {
        case Kind::Bool:
            value = Stack<bool>::Get(L, index);
            break;
        case Kind::Int:
            value = Stack<long long>::Get(L, index);
            break;
        case Kind::Float:
            value = Stack<double>::Get(L, index);
            break;
        case Kind::String:
            value = Stack<std::string>::Get(L, index);
            break;
        case Kind::Vector: {
            float values[4] = {0, 0, 0, shape.quaternion ? 1.0f : 0.0f};
            GetVector(L, index, values, shape.size, shape.vectorClass);
            value = nlohmann::json::array();
            for (int i = 0; i < shape.size; ++i) value.push_back(values[i]);
            break;
        }
        case Kind::Color:
            value = FieldCodec<Color>::ToJson(GetColor(L, index));
            break;
        case Kind::Object: {
            SceneObject* target = nullptr;
            if (!lua_isnil(L, index)) {
                // Converted as the common base Object, so that both a scene object and a component
                // are accepted here and told apart below.
                Object* object = static_cast<Object*>(ToHost(L, index, typeid(Object), &CastFromObject<Object>, false));
                target = dynamic_cast<SceneObject*>(object);
                // A component stands for the object it sits on, so scripts may assign either one.
                if (auto* asComponent = dynamic_cast<Component*>(object)) target = &asComponent->gameObject();
                if (!target) ThrowTypeError(L, index, "VantaEngine.SceneObject");
            }
            if (!target) {
                // Reached only for nil, since any other value without a target has raised an error
                // above. JSON null is what clears the setting.
                field.set(component, nullptr, none);
                return;
            }
            // The target travels in the context, not in the text, so it need not have a unique
            // name or a path that can be found.
            field.set(component, "", AssignedObject(target));
            return;
        }
        case Kind::Json:
            value = GetJson(L, index);
            break;
    }
    field.set(component, value, none);
}

// The cast of the classes made here: their boxes hold the object as a Component.
void* ComponentPointer(Object* object) { return dynamic_cast<Component*>(object); }

// The component a field getter reads, from the box __index has checked.
Component& ComponentOf(lua_State* L, HostBox& box) {
    // A void pointer may only be cast back to the type it was made from. Comparing the cast
    // function shows that the box holds a Component pointer; a class registered with another cast
    // may hold a different address for the same object. Those boxes, and destroyed objects, take
    // the full conversion below.
    if (box.cls->fromObject == &ComponentPointer && !box.IsDestroyed()) return *static_cast<Component*>(box.pointer);
    return Stack<Component>::Get(L, 1);
}

}  // namespace

// Finds or creates the Lua class of a registered component type and adds its declared settings; an
// unknown type name gives nullptr. Repeated calls are harmless, as each step first checks what is
// already there.
ClassInfo* ComponentClass(LuaState& state, const std::string& typeName) {
    const ComponentTypeInfo* info = ComponentRegistry::Instance().Find(typeName);
    if (!info) return nullptr;
    ClassInfo* cls = FindClass(state, info->type);
    if (!cls) {
        cls = &DefineClass(state, info->name, info->type, &ComponentPointer, nullptr);
    }
    // Checked on every call, not just at creation, so a class made before Component was registered
    // gets its base on a later call. Component itself is excluded, or it would become its own
    // base.
    if (!cls->base && cls->type != typeid(Component) && FindClass(state, typeid(Component))) {
        SetBase(state, *cls, typeid(Component), [](void* p) { return p; });
    }
    for (const FieldInfo& field : info->fields) {
        // A property already on the class wins, so a hand-written binding of the same name is
        // kept.
        if (HasProperty(*cls, field.name)) continue;
        const FieldShape shape = ShapeOf(field);
        // The closures copy the field and its shape, so they do not depend on the loop's
        // variables. In the first two, the object is at index 1 and an assigned value at index 2;
        // the third reads from the box that __index has already checked.
        AddProperty(
            state, *cls, field.name,
            [field, shape](lua_State* L) {
                PushField(L, field, shape, Stack<Component>::Get(L, 1));
                return 1;
            },
            [field, shape](lua_State* L) {
                SetField(L, field, shape, Stack<Component>::Get(L, 1), 2);
                return 0;
            },
            [field, shape](lua_State* L, HostBox& box) {
                PushField(L, field, shape, ComponentOf(L, box));
                return 1;
            });
    }
    return cls;
}

}  // namespace vanta::script::detail
