#pragma once
// The base of everything the engine hands out by reference: scene objects, components, assets.
//
// An object is alive from construction until it is destroyed. A destroyed object may still sit in
// memory until the end of the frame, but reads as destroyed: `Ref<T>` (the only way to hold an
// object across frames) then yields nullptr, so neither C++ nor Lua touches a dead object.
#include <cstdint>
#include <memory>
#include <string>

namespace vanta {

// Editor visibility of an object; nothing at run time reads it.
enum class HideFlags : unsigned { None = 0, HideInHierarchy = 1, HideInInspector = 2, NotEditable = 8 };

struct Lifetime {
    bool alive = true;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual std::string name() const { return {}; }
    std::uint64_t instanceId() const { return instanceId_; }
    bool IsAlive() const { return lifetime_->alive; }
    std::weak_ptr<const Lifetime> lifetime() const { return lifetime_; }

    HideFlags hideFlags = HideFlags::None;

protected:
    void MarkDestroyed() { lifetime_->alive = false; }

private:
    std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
    std::uint64_t instanceId_;
};

// A non-owning reference that knows when its object is gone.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object) {
        if (object) lifetime_ = object->lifetime();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const {
        if (!object_) return nullptr;
        auto life = lifetime_.lock();
        return life && life->alive ? object_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // True when this once pointed at an object that has since been destroyed.
    bool IsDestroyed() const { return object_ && !get(); }
    // The address it was made from, alive or not (identity comparisons only).
    T* raw() const { return object_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* object_ = nullptr;
    std::weak_ptr<const Lifetime> lifetime_;
};

}  // namespace vanta
