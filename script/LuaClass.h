#pragma once
// Registering C++ classes into Lua, declaratively:
//
//   ClassBuilder<SceneObject>(state, "VantaEngine.SceneObject")
//       .Base<Object>()
//       .Static("Find", &SceneObject::Find)                    // VantaEngine.SceneObject.Find("x")
//       .Method("SetActive", &SceneObject::SetActive)          // obj:SetActive(false)
//       .Property("name", &SceneObject::name, &SceneObject::setName)   // obj.name = "x"
//       .Property("activeInHierarchy", &SceneObject::activeInHierarchy) // read-only
//       .Field("speed", &Spinner::speed)                       // a data member, read-write
//       .Event("onDrag", &Dragger::onDrag);                    // obj.onDrag:Add(fn) / :Remove(fn)
//
// The dotted name is where the class table lives below the globals ("AppUpdateAndDownloader" is a
// global). Static functions and static properties live on the class table; instance methods and
// properties are looked up on the object, falling back to the base class. Methods and statics may
// also be lambdas (`[](SceneObject& self, int n) {...}`); a lambda taking `lua_State*` alone is raw
// and returns its result count.
//
// Every object also reads `isDestroyed`. Using a destroyed object otherwise raises
// "object of type X has been destroyed". Argument errors read
// "bad argument #2 to 'LuaFramework.Util.md5' (string expected, got nil)" (method arguments are
// counted after self, as Lua does).
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "script/LuaCall.h"
#include "script/LuaStack.h"

namespace vanta::script {

namespace detail {

enum class BindingKind;

// Registers (or reopens) a class; every class of one state has a unique name.
ClassInfo& DefineClass(LuaState& state, const std::string& name, std::type_index type, void* (*fromObject)(Object*),
                       WaitObject* (*asWaitObject)(void*));
void SetBase(LuaState& state, ClassInfo& cls, std::type_index base, void* (*upcast)(void*));
void AddStatic(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> body);
void AddMethod(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> body);
// `readSelf`, when given, is the getter again for __index to call with the object's checked box.
void AddProperty(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> getter,
                 std::function<int(lua_State*)> setter, std::function<int(lua_State*, HostBox&)> readSelf = nullptr);
void AddStaticProperty(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> getter,
                       std::function<int(lua_State*)> setter);
// Places a plain value (a constant, a nested table) on the class table; the value is popped.
void SetClassField(LuaState& state, ClassInfo& cls, const std::string& name);
bool HasProperty(const ClassInfo& cls, const std::string& name);

// Multicast events behind an `Add`/`Remove` proxy.
struct EventOps {
    void (*add)(void* event, lua_State* L, int functionIndex);
    bool (*remove)(void* event, lua_State* L, int functionIndex);
    int (*count)(const void* event);
};
// The identity of a Lua function as a delegate key: the same function removes what it added.
DelegateKey KeyOfFunction(lua_State* L, int index);
// Pushes a proxy of `event`, which lives as long as the host object at `ownerIndex` (0: static).
void PushEventProxy(lua_State* L, int ownerIndex, void* event, const EventOps* ops);

template <typename E>
struct EventOpsFor;
template <typename... Args>
struct EventOpsFor<Event<Args...>> {
    static void Add(void* event, lua_State* L, int index) {
        auto function = std::make_shared<LuaRef>(LuaRef::FromStack(L, index));
        static_cast<Event<Args...>*>(event)->Add(
            Delegate<Args...>(KeyOfFunction(L, index), [function](Args... args) { CallQuiet(*function, args...); }));
    }
    static bool Remove(void* event, lua_State* L, int index) {
        return static_cast<Event<Args...>*>(event)->Remove(Delegate<Args...>(KeyOfFunction(L, index), nullptr));
    }
    static int Count(const void* event) { return static_cast<int>(static_cast<const Event<Args...>*>(event)->Count()); }
    static constexpr EventOps ops{&Add, &Remove, &Count};
};

// A handler's answer: its first result as R (a failed or empty call answers R{}).
template <typename R>
R AnswerOf(const CallResult& result) {
    if constexpr (std::is_same_v<R, bool>) {
        return result.ok && result[0].AsBool();
    } else if constexpr (std::is_arithmetic_v<R>) {
        return result.ok ? static_cast<R>(result[0].AsNumber()) : R{};
    } else {
        static_assert(std::is_arithmetic_v<R>, "Lua handlers answer booleans or numbers");
    }
}

template <typename R, typename... Args>
struct EventOpsFor<ResultEvent<R, Args...>> {
    static void Add(void* event, lua_State* L, int index) {
        auto function = std::make_shared<LuaRef>(LuaRef::FromStack(L, index));
        static_cast<ResultEvent<R, Args...>*>(event)->Add(ResultDelegate<R, Args...>(
            KeyOfFunction(L, index), [function](Args... args) { return AnswerOf<R>(Call(*function, args...)); }));
    }
    static bool Remove(void* event, lua_State* L, int index) {
        return static_cast<ResultEvent<R, Args...>*>(event)->Remove(ResultDelegate<R, Args...>(KeyOfFunction(L, index), nullptr));
    }
    static int Count(const void* event) {
        return static_cast<int>(static_cast<const ResultEvent<R, Args...>*>(event)->Count());
    }
    static constexpr EventOps ops{&Add, &Remove, &Count};
};

// Signatures of callables.
template <typename F>
struct FunctionTraits : FunctionTraits<decltype(&F::operator())> {};
template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...)> : FunctionTraits<R (*)(A...)> {};

template <typename A>
using Key = std::remove_cv_t<std::remove_reference_t<A>>;

template <typename F, typename R, typename... A, std::size_t... I>
int InvokeWith(lua_State* L, F& function, int first, std::tuple<A...>*, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments left to right, so the first bad one is reported.
    std::tuple<decltype(Stack<Key<A>>::Get(L, 0))...> args{Stack<Key<A>>::Get(L, first + static_cast<int>(I))...};
    // Moved in: by-value parameters are move-constructed, never copied from a mutable lvalue.
    if constexpr (std::is_void_v<R>) {
        std::apply(function, std::move(args));
        return 0;
    } else {
        decltype(auto) result = std::apply(function, std::move(args));
        Stack<Key<R>>::Push(L, result);
        return 1;
    }
}

// Turns a member function pointer into a callable taking the object first.
template <typename R, typename C, typename... A>
auto MemberCall(R (C::*member)(A...)) {
    return [member](C& self, A... args) -> R { return (self.*member)(std::forward<A>(args)...); };
}
template <typename R, typename C, typename... A>
auto MemberCall(R (C::*member)(A...) const) {
    return [member](const C& self, A... args) -> R { return (self.*member)(std::forward<A>(args)...); };
}
template <typename F>
auto AsCallable(F function) {
    if constexpr (std::is_member_function_pointer_v<F>) {
        return MemberCall(function);
    } else {
        return function;
    }
}

template <typename F>
std::function<int(lua_State*)> MakeBody(F function, int first = 1) {
    if constexpr (std::is_invocable_r_v<int, F, lua_State*>) {
        return function;
    } else {
        auto callable = AsCallable(function);
        using C = decltype(callable);
        using Traits = FunctionTraits<C>;
        using Args = typename Traits::Args;
        return [callable, first](lua_State* L) mutable -> int {
            return InvokeWith<C, typename Traits::Result>(L, callable, first, static_cast<Args*>(nullptr),
                                                         std::make_index_sequence<std::tuple_size_v<Args>>());
        };
    }
}

// The object of a getter of T: the pointer kept in the box when it was made by T's own cast, else
// the full conversion with its errors (destroyed, wrong type, a base class's pointer).
template <typename T>
T& SelfOf(lua_State* L, HostBox& box) {
    return *static_cast<T*>(HostOfBox(L, box, 1, typeid(T), &CastFromObject<T>));
}

// The getter `function` taking the checked box, for a getter whose only parameter is its host
// object (a member function, a field, a lambda on `T&`); nullptr for any other kind.
template <typename F>
std::function<int(lua_State*, HostBox&)> MakeSelfGetter(F function) {
    if constexpr (std::is_invocable_r_v<int, F, lua_State*>) {
        return nullptr;
    } else {
        auto callable = AsCallable(function);
        using C = decltype(callable);
        using Args = typename FunctionTraits<C>::Args;
        using R = typename FunctionTraits<C>::Result;
        if constexpr (std::tuple_size_v<Args> != 1 || std::is_void_v<R>) {
            return nullptr;
        } else {
            using Self = Key<std::tuple_element_t<0, Args>>;
            // Only host objects read as a reference to the box's object.
            if constexpr (!std::is_same_v<decltype(Stack<Self>::Get(nullptr, 1)), Self&>) {
                return nullptr;
            } else {
                return [callable](lua_State* L, HostBox& box) mutable -> int {
                    decltype(auto) result = callable(SelfOf<Self>(L, box));
                    Stack<Key<R>>::Push(L, result);
                    return 1;
                };
            }
        }
    }
}

template <typename T>
WaitObject* AsWaitObject(void* pointer) {
    if constexpr (std::is_base_of_v<WaitObject, T>) {
        return static_cast<WaitObject*>(static_cast<T*>(pointer));
    } else {
        (void)pointer;
        return nullptr;
    }
}

}  // namespace detail

template <typename T>
class ClassBuilder {
public:
    ClassBuilder(LuaState& state, const std::string& name)
        : state_(state),
          cls_(detail::DefineClass(state, name, typeid(T), &detail::CastFromObject<T>, &detail::AsWaitObject<T>)) {}

    // Method and property lookup falls back to the base; the base must be registered first.
    template <typename B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        detail::SetBase(state_, cls_, typeid(B),
                        [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }

    template <typename F>
    ClassBuilder& Static(const std::string& name, F function) {
        detail::AddStatic(state_, cls_, name, detail::MakeBody(function));
        return *this;
    }
    template <typename F>
    ClassBuilder& Method(const std::string& name, F function) {
        detail::AddMethod(state_, cls_, name, detail::MakeBody(function));
        return *this;
    }
    template <typename G>
    ClassBuilder& Property(const std::string& name, G getter) {
        detail::AddProperty(state_, cls_, name, detail::MakeBody(getter), nullptr, detail::MakeSelfGetter(getter));
        return *this;
    }
    template <typename G, typename S>
    ClassBuilder& Property(const std::string& name, G getter, S setter) {
        detail::AddProperty(state_, cls_, name, detail::MakeBody(getter), detail::MakeBody(setter),
                            detail::MakeSelfGetter(getter));
        return *this;
    }
    template <typename V>
    ClassBuilder& Field(const std::string& name, V T::*member) {
        auto getter = [member](T& self) -> V& { return self.*member; };
        detail::AddProperty(
            state_, cls_, name, detail::MakeBody(getter),
            detail::MakeBody([member](T& self, detail::Key<V> value) { self.*member = std::move(value); }),
            detail::MakeSelfGetter(getter));
        return *this;
    }
    template <typename V>
    ClassBuilder& ReadOnlyField(const std::string& name, V T::*member) {
        auto getter = [member](T& self) -> V& { return self.*member; };
        detail::AddProperty(state_, cls_, name, detail::MakeBody(getter), nullptr, detail::MakeSelfGetter(getter));
        return *this;
    }
    template <typename E>
    ClassBuilder& Event(const std::string& name, E T::*member) {
        detail::AddProperty(state_, cls_, name,
                            [member](lua_State* L) {
                                T& self = Stack<T>::Get(L, 1);
                                detail::PushEventProxy(L, 1, &(self.*member), &detail::EventOpsFor<E>::ops);
                                return 1;
                            },
                            nullptr);
        return *this;
    }
    template <typename E>
    ClassBuilder& StaticEvent(const std::string& name, E* event) {
        detail::AddStaticProperty(state_, cls_, name,
                                  [event](lua_State* L) {
                                      detail::PushEventProxy(L, 0, event, &detail::EventOpsFor<E>::ops);
                                      return 1;
                                  },
                                  nullptr);
        return *this;
    }
    template <typename G>
    ClassBuilder& StaticProperty(const std::string& name, G getter) {
        detail::AddStaticProperty(state_, cls_, name, detail::MakeBody(getter), nullptr);
        return *this;
    }
    template <typename G, typename S>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
        detail::AddStaticProperty(state_, cls_, name, detail::MakeBody(getter), detail::MakeBody(setter, 1));
        return *this;
    }
    template <typename V>
    ClassBuilder& Constant(const std::string& name, const V& value) {
        Stack<V>::Push(state_.L(), value);
        detail::SetClassField(state_, cls_, name);
        return *this;
    }

    detail::ClassInfo& info() { return cls_; }

private:
    LuaState& state_;
    detail::ClassInfo& cls_;
};

// `VantaEngine.IsNull(value)`: nil, or a host object that has been destroyed.
bool IsNullOrDestroyed(lua_State* L, int index);

}  // namespace vanta::script
