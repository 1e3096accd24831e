/*
 * Guards the table around each add and remove, so that the unchecked casts in Add and Remove meet
 * a list of the matching signature. Add and Remove run the matching check first, and Remove
 * finishes with OnListenerRemoved.
 */
#include "shell/messenger/MessengerTable.h"

namespace messenger {

void MessengerTable::OnListenerAdding(const std::string& eventType, const ListenerList& added) {
    auto it = table_.find(eventType);
    if (it == table_.end()) {
        table_.emplace(eventType, nullptr);
        return;
    }
    auto& current = it->second;
    // Only a list with listeners can conflict: adding Callback<string> to a live Callback<int>
    // raises an error.
    if (current && !current->empty() && current->signature() != added.signature()) {
        errors_.ListenerError("Attempting to add listener with inconsistent signature for event type " + eventType +
                              ". Current listeners have type " + current->typeName() +
                              " and listener being added has type " + added.typeName());
    }
    // An empty list of another signature is dropped, so Add builds one of the right type.
    if (current && current->signature() != added.signature()) current.reset();
}

void MessengerTable::OnListenerRemoving(const std::string& eventType, const ListenerList& removed) {
    auto it = table_.find(eventType);
    // An unknown event type is ignored, while a known one without listeners raises an error.
    if (it == table_.end()) return;
    auto& current = it->second;
    if (!current || current->empty()) {
        errors_.ListenerError("Attempting to remove listener with for event type \"" + eventType +
                              "\" but current listener is null.");
    }
    if (current->signature() != removed.signature()) {
        errors_.ListenerError("Attempting to remove listener with inconsistent signature for event type " + eventType +
                              ". Current listeners have type " + current->typeName() +
                              " and listener being removed has type " + removed.typeName());
    }
}

void MessengerTable::OnListenerRemoved(const std::string& eventType) {
    auto it = table_.find(eventType);
    // Erasing the emptied entry makes HasEventListener false and lets Dispatch return false.
    if (it != table_.end() && (!it->second || it->second->empty())) table_.erase(it);
}

}  // namespace messenger
