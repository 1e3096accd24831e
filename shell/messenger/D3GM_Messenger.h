#pragma once
// Publish-subscribe by event-type text.
//
// D3GM_Messenger is the app-wide bus (static). Its table is created on first use together with a
// "MessengerHelper" object that survives scene changes and cleans the table up (all but the event
// types marked permanent) when it is disabled at the end of the app.
// D3GM_MessengerBehaviour carries a private bus for one object; its listeners go with the object.
// Listeners take zero to three arguments; all listeners of one event type take the same ones.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "shell/messenger/MessengerTable.h"

class MessengerHelper : public vanta::Behaviour {
protected:
    void Awake() override;
    void OnDisable() override;
};

class D3GM_Messenger {
public:
    class ListenerException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    class BroadcastException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    template <typename... Args>
    static void AddListener(const std::string& eventType, vanta::Delegate<Args...> handler) {
        Table().Add(eventType, std::move(handler));
    }
    template <typename... Args>
    static void RemoveListener(const std::string& eventType, const vanta::Delegate<Args...>& handler) {
        Table().Remove(eventType, handler);
    }
    template <typename... Args>
    static void DispatchEvent(const std::string& eventType, Args&&... args) {
        static_assert(sizeof...(Args) <= 3, "listeners take at most three arguments");
        OnBroadcasting(eventType);
        Table().Dispatch(eventType, std::forward<Args>(args)...);
    }

    static bool HasEventListener(const std::string& eventType) { return Table().HasEventListener(eventType); }
    static void MarkAsPermanent(const std::string& eventType);
    static void Cleanup();
    static void PrintEventTable();

    static void OnListenerAdding(const std::string& eventType, const messenger::ListenerList& added) {
        Table().OnListenerAdding(eventType, added);
    }
    static void OnListenerRemoving(const std::string& eventType, const messenger::ListenerList& removed) {
        Table().OnListenerRemoving(eventType, removed);
    }
    static void OnListenerRemoved(const std::string& eventType) { Table().OnListenerRemoved(eventType); }
    static void OnBroadcasting(const std::string& eventType);
    static BroadcastException CreateBroadcastSignatureException(const std::string& eventType);

    static messenger::MessengerTable::Table& eventTable() { return Table().entries(); }
    static std::vector<std::string>& permanentMessages();

private:
    static messenger::MessengerTable& Table();
};

class D3GM_MessengerBehaviour : public vanta::Behaviour {
public:
    D3GM_MessengerBehaviour();

    template <typename... Args>
    void AddListener(const std::string& eventType, vanta::Delegate<Args...> handler) {
        table_->Add(eventType, std::move(handler));
    }
    template <typename... Args>
    void RemoveListener(const std::string& eventType, const vanta::Delegate<Args...>& handler) {
        table_->Remove(eventType, handler);
    }
    template <typename... Args>
    void DispatchEvent(const std::string& eventType, Args&&... args) {
        static_assert(sizeof...(Args) <= 3, "listeners take at most three arguments");
        table_->Dispatch(eventType, std::forward<Args>(args)...);
    }
    bool HasEventListener(const std::string& eventType) const { return table_->HasEventListener(eventType); }
    void RemoveAllListeners();

    void OnListenerAdding(const std::string& eventType, const messenger::ListenerList& added) {
        table_->OnListenerAdding(eventType, added);
    }
    void OnListenerRemoving(const std::string& eventType, const messenger::ListenerList& removed) {
        table_->OnListenerRemoving(eventType, removed);
    }
    void OnListenerRemoved(const std::string& eventType) { table_->OnListenerRemoved(eventType); }
    messenger::MessengerTable::Table& eventTable() { return table_->entries(); }

protected:
    void OnDestroy() override { RemoveAllListeners(); }

private:
    std::unique_ptr<messenger::MessengerTable> table_;
};
