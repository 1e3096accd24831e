#pragma once
// Component types and their settings, declared once per type:
//
//   ComponentRegistry::Register<Spinner>("VantaEngine.Spinner")
//       .Field("speed", &Spinner::speed)
//       .Field("target", &Spinner::target);   // Ref<SceneObject>: a path inside the template
//
// The default of a setting is its member initialiser. The same declaration loads templates and
// scenes from JSON, copies settings in Instantiate (remapping references inside the copied tree),
// and gives script bindings their fields by name.
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {

class SceneObject;

// Resolves references while a template or scene is being built or copied.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // A path inside the template being built ("" is its root); nullptr when not found.
    virtual SceneObject* ResolveObject(const std::string& path) const = 0;
    // During a copy: the copy of an object of the original tree, or the object itself when it is
    // outside the copied tree.
    virtual SceneObject* Remap(SceneObject* original) const = 0;
    // An asset of the bundle the template came from; nullptr when unknown.
    virtual std::shared_ptr<Object> ResolveAsset(const std::string& /*name*/, const std::string& /*type*/) const {
        return nullptr;
    }
};

struct FieldInfo {
    std::string name;
    std::string kind;  // "bool", "int", "float", "string", "vec3", "object", ...
    std::function<nlohmann::json(const Component&)> get;
    std::function<void(Component&, const nlohmann::json&, const FieldContext&)> set;
    std::function<void(const Component& from, Component& to, const FieldContext&)> copy;
};

// An event a component type declares (a multicast Event or a single-slot Callback member).
struct EventInfo {
    std::string name;
    std::function<void(Component&)> clear;
};

// A method scene data may name as the target of a persistent event call.
struct MethodInfo {
    std::string name;
    std::function<void(Component&, int)> invoke;  // int-taking methods; the argument is ignored otherwise
    // Text-taking methods (animation events pass their text parameter); empty for the others.
    std::function<void(Component&, const std::string&)> invokeText;
};

struct ComponentTypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<Component&(SceneObject&)> add;
    std::vector<FieldInfo> fields;
    std::vector<EventInfo> events;
    std::vector<MethodInfo> methods;
    const FieldInfo* FindField(const std::string& field) const;
    const EventInfo* FindEvent(const std::string& event) const;
    const MethodInfo* FindMethod(const std::string& method) const;
};

// How a setting of type V reads from JSON, writes to JSON and is copied.
template <typename V, typename = void>
struct FieldCodec {
    static constexpr const char* kind = "value";
    static nlohmann::json ToJson(const V& value) { return nlohmann::json(value); }
    static void FromJson(V& value, const nlohmann::json& json, const FieldContext&) { value = json.get<V>(); }
    static void Copy(const V& from, V& to, const FieldContext&) { to = from; }
};

namespace detail {
nlohmann::json ObjectPathOf(const SceneObject* object);
SceneObject* ObjectOf(Component* component);
template <typename T>
T* PickFrom(SceneObject* object);
}  // namespace detail

template <int N>
struct VecCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    static nlohmann::json ToJson(const V& v) {
        nlohmann::json out = nlohmann::json::array();
        for (int i = 0; i < N; ++i) out.push_back(v[i]);
        return out;
    }
    static void FromJson(V& v, const nlohmann::json& json, const FieldContext&) {
        for (int i = 0; i < N && i < static_cast<int>(json.size()); ++i) v[i] = json.at(i).get<float>();
    }
    static void Copy(const V& from, V& to, const FieldContext&) { to = from; }
};
template <>
struct FieldCodec<glm::vec2> : VecCodec<2> {
    static constexpr const char* kind = "vec2";
};
template <>
struct FieldCodec<glm::vec3> : VecCodec<3> {
    static constexpr const char* kind = "vec3";
};
template <>
struct FieldCodec<glm::vec4> : VecCodec<4> {
    static constexpr const char* kind = "vec4";
};
// Colours keep the array form of scene data ([r, g, b, a]); a missing alpha reads as opaque.
template <>
struct FieldCodec<Color> {
    static constexpr const char* kind = "color";
    static nlohmann::json ToJson(const Color& c) { return {c.r, c.g, c.b, c.a}; }
    static void FromJson(Color& c, const nlohmann::json& json, const FieldContext&) {
        float channels[4] = {c.r, c.g, c.b, 1.0f};
        for (int i = 0; i < 4 && i < static_cast<int>(json.size()); ++i) channels[i] = json.at(i).get<float>();
        c = Color(channels[0], channels[1], channels[2], channels[3]);
    }
    static void Copy(const Color& from, Color& to, const FieldContext&) { to = from; }
};
template <>
struct FieldCodec<glm::quat> {
    static constexpr const char* kind = "quat";
    static nlohmann::json ToJson(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
    static void FromJson(glm::quat& q, const nlohmann::json& json, const FieldContext&);
    static void Copy(const glm::quat& from, glm::quat& to, const FieldContext&) { to = from; }
};

// References to objects or components of the same template, written as paths.
template <typename T>
struct FieldCodec<Ref<T>> {
    static constexpr const char* kind = "object";
    static nlohmann::json ToJson(const Ref<T>& ref);
    static void FromJson(Ref<T>& ref, const nlohmann::json& json, const FieldContext& context) {
        if (json.is_null()) {
            ref = nullptr;
            return;
        }
        ref = detail::PickFrom<T>(context.ResolveObject(json.get<std::string>()));
    }
    static void Copy(const Ref<T>& from, Ref<T>& to, const FieldContext& context);
};

template <typename E>
struct FieldCodec<std::vector<E>> {
    static constexpr const char* kind = "list";
    static nlohmann::json ToJson(const std::vector<E>& list) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& item : list) out.push_back(FieldCodec<E>::ToJson(item));
        return out;
    }
    static void FromJson(std::vector<E>& list, const nlohmann::json& json, const FieldContext& context) {
        list.clear();
        for (auto& item : json) {
            E value{};
            FieldCodec<E>::FromJson(value, item, context);
            list.push_back(std::move(value));
        }
    }
    static void Copy(const std::vector<E>& from, std::vector<E>& to, const FieldContext& context) {
        to.resize(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) FieldCodec<E>::Copy(from[i], to[i], context);
    }
};

// A setting that may be absent: null in scene data.
template <typename V>
struct FieldCodec<std::optional<V>> {
    static constexpr const char* kind = "optional";
    static nlohmann::json ToJson(const std::optional<V>& value) { return value ? FieldCodec<V>::ToJson(*value) : nlohmann::json(); }
    static void FromJson(std::optional<V>& value, const nlohmann::json& json, const FieldContext& context) {
        if (json.is_null()) {
            value.reset();
            return;
        }
        V read{};
        FieldCodec<V>::FromJson(read, json, context);
        value = std::move(read);
    }
    static void Copy(const std::optional<V>& from, std::optional<V>& to, const FieldContext&) { to = from; }
};

template <typename V>
constexpr const char* FieldKindOf() {
    if constexpr (std::is_same_v<V, bool>) return "bool";
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) return "int";
    else if constexpr (std::is_floating_point_v<V>) return "float";
    else if constexpr (std::is_same_v<V, std::string>) return "string";
    else return FieldCodec<V>::kind;
}

class ComponentRegistry {
public:
    template <typename T>
    class TypeBuilder {
    public:
        explicit TypeBuilder(ComponentTypeInfo& info) : info_(info) {}

        template <typename V>
        TypeBuilder& Field(std::string name, V T::*member) {
            FieldInfo field;
            field.name = std::move(name);
            field.kind = FieldKindOf<V>();
            field.get = [member](const Component& c) {
                return FieldCodec<V>::ToJson(static_cast<const T&>(c).*member);
            };
            field.set = [member](Component& c, const nlohmann::json& json, const FieldContext& context) {
                FieldCodec<V>::FromJson(static_cast<T&>(c).*member, json, context);
            };
            field.copy = [member](const Component& from, Component& to, const FieldContext& context) {
                FieldCodec<V>::Copy(static_cast<const T&>(from).*member, static_cast<T&>(to).*member, context);
            };
            info_.fields.push_back(std::move(field));
            return *this;
        }

        // An event member: anything with Clear() (vanta::Event, vanta::Callback).
        template <typename E>
        TypeBuilder& Event(std::string name, E T::*member) {
            info_.events.push_back(EventInfo{std::move(name), [member](Component& c) { (static_cast<T&>(c).*member).Clear(); }});
            return *this;
        }
        // A static event of the type: cleared through any instance.
        template <typename E>
        TypeBuilder& StaticEvent(std::string name, E* event) {
            info_.events.push_back(EventInfo{std::move(name), [event](Component&) { event->Clear(); }});
            return *this;
        }
        TypeBuilder& Method(std::string name, void (T::*method)(int)) {
            info_.methods.push_back(MethodInfo{std::move(name), [method](Component& c, int v) { (static_cast<T&>(c).*method)(v); }, {}});
            return *this;
        }
        TypeBuilder& Method(std::string name, void (T::*method)(const std::string&)) {
            info_.methods.push_back(MethodInfo{std::move(name), [method](Component& c, int) { (static_cast<T&>(c).*method)(std::string()); },
                                               [method](Component& c, const std::string& v) { (static_cast<T&>(c).*method)(v); }});
            return *this;
        }
        TypeBuilder& Method(std::string name, void (T::*method)()) {
            info_.methods.push_back(MethodInfo{std::move(name), [method](Component& c, int) { (static_cast<T&>(c).*method)(); }, {}});
            return *this;
        }

        // A setting behind a getter and a setter (values whose change the component must see). A
        // getter returning a component pointer is stored and copied as a reference.
        template <typename G, typename S>
        TypeBuilder& Accessor(std::string name, G (T::*getter)() const, void (T::*setter)(S)) {
            using Stored = std::conditional_t<std::is_pointer_v<G>, Ref<std::remove_pointer_t<G>>, std::decay_t<G>>;
            auto pass = [](const Stored& value) {
                if constexpr (std::is_pointer_v<G>) return value.get();
                else return value;
            };
            FieldInfo field;
            field.name = std::move(name);
            field.kind = FieldKindOf<Stored>();
            field.get = [getter](const Component& c) {
                Stored value = (static_cast<const T&>(c).*getter)();
                return FieldCodec<Stored>::ToJson(value);
            };
            field.set = [setter, pass](Component& c, const nlohmann::json& json, const FieldContext& context) {
                Stored value{};
                FieldCodec<Stored>::FromJson(value, json, context);
                (static_cast<T&>(c).*setter)(pass(value));
            };
            field.copy = [getter, setter, pass](const Component& from, Component& to, const FieldContext& context) {
                Stored original = (static_cast<const T&>(from).*getter)();
                Stored value{};
                FieldCodec<Stored>::Copy(original, value, context);
                (static_cast<T&>(to).*setter)(pass(value));
            };
            info_.fields.push_back(std::move(field));
            return *this;
        }

        // Settings reached through accessors (for values a component keeps private).
        TypeBuilder& Property(FieldInfo field) {
            info_.fields.push_back(std::move(field));
            return *this;
        }

        // Inherits the settings of a registered base type.
        template <typename Base>
        TypeBuilder& Extends() {
            static_assert(std::is_base_of_v<Base, T>);
            if (auto* base = Instance().Find(typeid(Base))) {
                info_.fields.insert(info_.fields.begin(), base->fields.begin(), base->fields.end());
                info_.events.insert(info_.events.begin(), base->events.begin(), base->events.end());
                info_.methods.insert(info_.methods.begin(), base->methods.begin(), base->methods.end());
            }
            return *this;
        }

    private:
        ComponentTypeInfo& info_;
    };

    static ComponentRegistry& Instance();

    template <typename T>
    static TypeBuilder<T> Register(std::string name) {
        auto& info = Instance().Add(std::move(name), typeid(T));
        if constexpr (std::is_default_constructible_v<T>) {
            info.add = [](SceneObject& object) -> Component& { return AddTo<T>(object); };
        }
        return TypeBuilder<T>(info);
    }

    const ComponentTypeInfo* Find(const std::string& name) const;
    const ComponentTypeInfo* Find(std::type_index type) const;
    template <typename T>
    const ComponentTypeInfo* Find() const {
        return Find(typeid(T));
    }
    // The registered type of a component (the most derived registration).
    const ComponentTypeInfo* TypeOf(const Component& component) const;
    std::vector<std::string> TypeNames() const;

    // Calls the registered method `method` on every component of `object` whose type declares it,
    // in component order, as a message to the object: text-taking methods get `text`, int-taking
    // ones `number`. Components destroyed by an earlier call are skipped; an error escaping a call
    // is logged and the others still run. Returns how many were called.
    static int CallMethod(SceneObject& object, const std::string& method, const std::string& text = {}, int number = 0);

private:
    ComponentTypeInfo& Add(std::string name, std::type_index type);
    template <typename T>
    static Component& AddTo(SceneObject& object);

    std::map<std::string, std::unique_ptr<ComponentTypeInfo>> byName_;
    std::map<std::type_index, ComponentTypeInfo*> byType_;
};

// Applies JSON settings ({"field": value, ...}) to a component through its registered fields;
// unknown names are ignored, a value of the wrong shape is logged and skipped.
void ApplySettings(Component& component, const nlohmann::json& settings, const FieldContext& context);
// Copies every registered setting from one component to another of the same type.
void CopySettings(const Component& from, Component& to, const FieldContext& context);

}  // namespace vanta

#include "engine/scene/SceneObject.h"

namespace vanta {

template <typename T>
Component& ComponentRegistry::AddTo(SceneObject& object) {
    if constexpr (std::is_same_v<T, Transform>) {
        return object.transform();
    } else {
        return object.AddComponent<T>();
    }
}

namespace detail {
template <typename T>
T* PickFrom(SceneObject* object) {
    if (!object) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
        return object;
    } else if constexpr (std::is_same_v<T, Transform>) {
        return &object->transform();
    } else {
        return object->GetComponent<T>();
    }
}
}  // namespace detail

template <typename T>
nlohmann::json FieldCodec<Ref<T>>::ToJson(const Ref<T>& ref) {
    T* target = ref.get();
    if (!target) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
        return detail::ObjectPathOf(target);
    } else {
        return detail::ObjectPathOf(&target->gameObject());
    }
}

template <typename T>
void FieldCodec<Ref<T>>::Copy(const Ref<T>& from, Ref<T>& to, const FieldContext& context) {
    T* target = from.get();
    if (!target) {
        to = nullptr;
        return;
    }
    SceneObject* original;
    if constexpr (std::is_same_v<T, SceneObject>) {
        original = target;
    } else {
        original = &target->gameObject();
    }
    SceneObject* mapped = context.Remap(original);
    if (mapped == original) {
        to = from;
        return;
    }
    if constexpr (std::is_same_v<T, SceneObject> || std::is_same_v<T, Transform>) {
        to = detail::PickFrom<T>(mapped);
    } else {
        // The same component position on the copy: components are copied in order.
        auto& originals = original->components();
        auto& copies = mapped->components();
        to = nullptr;
        for (std::size_t i = 0; i < originals.size() && i < copies.size(); ++i) {
            if (originals[i].get() == static_cast<const Component*>(target)) {
                to = dynamic_cast<T*>(copies[i].get());
                break;
            }
        }
    }
}

}  // namespace vanta
