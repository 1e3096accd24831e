#pragma once
// The table behind both message buses: event type -> the listeners of one signature.
//
// Listeners of an event type must all take the same arguments. The check happens before anything
// changes, so a rejected add or remove leaves the table as it was, and a dispatch whose arguments
// do not match calls nobody.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Delegate.h"

namespace messenger {

template <typename T>
std::string TypeName() {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, int>) return "int";
    else if constexpr (std::is_same_v<D, bool>) return "bool";
    else if constexpr (std::is_same_v<D, float>) return "float";
    else if constexpr (std::is_same_v<D, double>) return "double";
    else if constexpr (std::is_same_v<D, long long> || std::is_same_v<D, long>) return "long";
    else if constexpr (std::is_same_v<D, std::string>) return "string";
    else return typeid(D).name();
}

template <typename... Args>
std::string CallbackName() {
    if constexpr (sizeof...(Args) == 0) {
        return "Callback";
    } else {
        std::string name = "Callback<";
        bool first = true;
        ((name += (first ? "" : ", ") + TypeName<Args>(), first = false), ...);
        return name + ">";
    }
}

// The listeners of one event type.
class ListenerList {
public:
    virtual ~ListenerList() = default;
    virtual std::type_index signature() const = 0;
    virtual std::string typeName() const = 0;
    virtual bool empty() const = 0;
};

template <typename... Args>
class TypedListenerList final : public ListenerList {
public:
    std::type_index signature() const override { return typeid(TypedListenerList); }
    std::string typeName() const override { return CallbackName<Args...>(); }
    bool empty() const override { return listeners.Empty(); }
    vanta::Event<Args...> listeners;
};

// How a bus reports misuse: the app-wide bus raises its own error types, a per-object bus plain
// errors with the same messages.
struct ErrorStyle {
    virtual ~ErrorStyle() = default;
    [[noreturn]] virtual void ListenerError(const std::string& message) const = 0;
    [[noreturn]] virtual void BroadcastError(const std::string& eventType) const = 0;
};

class MessengerTable {
public:
    // An entry with no listener is a null list: it exists between the check and the add.
    using Table = std::map<std::string, std::shared_ptr<ListenerList>>;

    explicit MessengerTable(const ErrorStyle& errors) : errors_(errors) {}

    Table& entries() { return table_; }
    const Table& entries() const { return table_; }

    void OnListenerAdding(const std::string& eventType, const ListenerList& added);
    void OnListenerRemoving(const std::string& eventType, const ListenerList& removed);
    void OnListenerRemoved(const std::string& eventType);
    bool HasEventListener(const std::string& eventType) const { return table_.count(eventType) > 0; }

    template <typename... Args>
    void Add(const std::string& eventType, vanta::Delegate<Args...> handler) {
        TypedListenerList<Args...> probe;
        OnListenerAdding(eventType, probe);
        auto& slot = table_[eventType];
        if (!slot) slot = std::make_shared<TypedListenerList<Args...>>();
        static_cast<TypedListenerList<Args...>&>(*slot).listeners.Add(std::move(handler));
    }

    template <typename... Args>
    void Remove(const std::string& eventType, const vanta::Delegate<Args...>& handler) {
        TypedListenerList<Args...> probe;
        OnListenerRemoving(eventType, probe);
        auto it = table_.find(eventType);
        if (it == table_.end()) return;
        static_cast<TypedListenerList<Args...>&>(*it->second).listeners.Remove(handler);
        OnListenerRemoved(eventType);
    }

    // Returns false when nobody listens; raises the broadcast error on a signature mismatch.
    template <typename... Args>
    bool Dispatch(const std::string& eventType, Args&&... args) {
        auto it = table_.find(eventType);
        if (it == table_.end()) return false;
        using List = TypedListenerList<std::decay_t<Args>...>;
        auto list = std::dynamic_pointer_cast<List>(it->second);
        if (!list) errors_.BroadcastError(eventType);
        // Keep the list alive: a listener may remove the last listener while it runs.
        list->listeners.Raise(std::forward<Args>(args)...);
        return true;
    }

private:
    const ErrorStyle& errors_;
    Table table_;
};

}  // namespace messenger
