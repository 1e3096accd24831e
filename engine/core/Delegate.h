#pragma once
// Callbacks the host hands around.
//
// `Callback<Args...>` is a single slot (an `OnComplete` field): it may be empty, and calling an empty
// one does nothing.
//
// `Delegate<Args...>` is a callable with an identity, so that the same handler can be added to a
// multicast `Event` and later removed again: std::function has no equality, so each delegate carries
// a key (the object and member function it binds, a free function's address, or a key chosen by the
// caller, such as a Lua function's identity).
//
// `Event<Args...>` keeps its handlers in the order they were added; `Remove` takes the last
// occurrence; handlers may add or remove handlers while the event is raised (the raise works on the
// list as it was when it began, and skips handlers removed meanwhile).
//
// `ResultEvent<R, Args...>` is the same for handlers that answer: every handler runs, in order,
// and the raise returns the last one's answer (none without handlers).
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vanta {

template <typename... Args>
class Callback {
public:
    using Function = std::function<void(Args...)>;

    Callback() = default;
    Callback(std::nullptr_t) {}
    // Not for Callback itself: a Callback is callable, and wrapping a copy in itself would recurse.
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                      std::is_invocable_v<F&, Args...>>>
    Callback(F&& function) : function_(std::forward<F>(function)) {}

    explicit operator bool() const { return static_cast<bool>(function_); }
    // The handler runs from a copy: handlers commonly clear or replace the very slot that called
    // them (an OnComplete that resets every callback), which must not destroy the running function.
    void operator()(Args... args) const {
        if (!function_) return;
        Function running = function_;
        running(std::forward<Args>(args)...);
    }
    void Clear() { function_ = nullptr; }

private:
    Function function_;
};

struct DelegateKey {
    const void* target = nullptr;
    std::uintptr_t method[2] = {0, 0};

    friend bool operator==(const DelegateKey& a, const DelegateKey& b) {
        return a.target == b.target && a.method[0] == b.method[0] && a.method[1] == b.method[1];
    }

    template <typename MemberFunction>
    static DelegateKey Of(const void* target, MemberFunction member) {
        static_assert(sizeof(MemberFunction) <= sizeof(method));
        DelegateKey key;
        key.target = target;
        std::memcpy(key.method, &member, sizeof(member));
        return key;
    }
};

template <typename... Args>
class Delegate {
public:
    Delegate() = default;
    Delegate(DelegateKey key, std::function<void(Args...)> function) : key_(key), function_(std::move(function)) {}

    // A free function: its address is its identity.
    Delegate(void (*function)(Args...)) : function_(function) {
        key_.target = reinterpret_cast<const void*>(function);
    }

    template <typename T>
    static Delegate Bind(T* object, void (T::*member)(Args...)) {
        return Delegate(DelegateKey::Of(object, member),
                        [object, member](Args... args) { (object->*member)(std::forward<Args>(args)...); });
    }

    const DelegateKey& key() const { return key_; }
    explicit operator bool() const { return static_cast<bool>(function_); }
    void operator()(Args... args) const {
        if (function_) function_(std::forward<Args>(args)...);
    }
    friend bool operator==(const Delegate& a, const Delegate& b) { return a.key_ == b.key_; }

private:
    DelegateKey key_;
    std::function<void(Args...)> function_;
};

template <typename... Args>
class Event {
public:
    using Handler = Delegate<Args...>;

    void Add(Handler handler) { handlers_.push_back(std::make_shared<Entry>(Entry{std::move(handler), false})); }

    // Removes the last occurrence; removing a handler that was never added changes nothing.
    bool Remove(const Handler& handler) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if ((*it)->handler == handler) {
                (*it)->removed = true;
                handlers_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

    void Clear() {
        for (auto& entry : handlers_) entry->removed = true;
        handlers_.clear();
    }

    bool Empty() const { return handlers_.empty(); }
    std::size_t Count() const { return handlers_.size(); }

    void Raise(Args... args) const {
        auto snapshot = handlers_;
        for (auto& entry : snapshot) {
            if (!entry->removed) entry->handler(args...);
        }
    }
    void operator()(Args... args) const { Raise(args...); }

    Event& operator+=(Handler handler) {
        Add(std::move(handler));
        return *this;
    }
    Event& operator-=(const Handler& handler) {
        Remove(handler);
        return *this;
    }

private:
    struct Entry {
        Handler handler;
        bool removed;
    };
    std::vector<std::shared_ptr<Entry>> handlers_;
};

template <typename R, typename... Args>
class ResultDelegate {
public:
    ResultDelegate() = default;
    ResultDelegate(DelegateKey key, std::function<R(Args...)> function) : key_(key), function_(std::move(function)) {}
    ResultDelegate(R (*function)(Args...)) : function_(function) { key_.target = reinterpret_cast<const void*>(function); }

    template <typename T>
    static ResultDelegate Bind(T* object, R (T::*member)(Args...)) {
        return ResultDelegate(DelegateKey::Of(object, member),
                              [object, member](Args... args) { return (object->*member)(std::forward<Args>(args)...); });
    }

    const DelegateKey& key() const { return key_; }
    explicit operator bool() const { return static_cast<bool>(function_); }
    R operator()(Args... args) const { return function_ ? function_(std::forward<Args>(args)...) : R{}; }
    friend bool operator==(const ResultDelegate& a, const ResultDelegate& b) { return a.key_ == b.key_; }

private:
    DelegateKey key_;
    std::function<R(Args...)> function_;
};

template <typename R, typename... Args>
class ResultEvent {
public:
    using Handler = ResultDelegate<R, Args...>;

    void Add(Handler handler) { handlers_.push_back(std::make_shared<Entry>(Entry{std::move(handler), false})); }
    bool Remove(const Handler& handler) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if ((*it)->handler == handler) {
                (*it)->removed = true;
                handlers_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }
    void Clear() {
        for (auto& entry : handlers_) entry->removed = true;
        handlers_.clear();
    }
    bool Empty() const { return handlers_.empty(); }
    std::size_t Count() const { return handlers_.size(); }

    std::optional<R> Raise(Args... args) const {
        std::optional<R> result;
        auto snapshot = handlers_;
        for (auto& entry : snapshot) {
            if (!entry->removed) result = entry->handler(args...);
        }
        return result;
    }

private:
    struct Entry {
        Handler handler;
        bool removed;
    };
    std::vector<std::shared_ptr<Entry>> handlers_;
};

}  // namespace vanta
