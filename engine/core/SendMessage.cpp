/*
 * Passes text messages from any thread to handlers registered under an object and method name. One
 * process-wide registry holds both the handlers and the queue behind a single mutex. Post only
 * appends; DeliverQueued takes the whole queue, looks up the matching handlers for each message
 * and calls them with the mutex released.
 */
#include "engine/core/SendMessage.h"

#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "engine/core/Log.h"

namespace vanta {
namespace {

struct Entry {
    std::string objectName;
    std::string methodName;
    SendMessage::Handler handler;
};

struct Message {
    std::string objectName;
    std::string methodName;
    std::string payload;
};

struct Registry {
    std::mutex mutex;
    std::map<unsigned long long, Entry> entries;
    unsigned long long nextId = 1;
    std::deque<Message> queue;
};

Registry& State() {
    static Registry registry;
    return registry;
}

}  // namespace

SendMessage::Registration& SendMessage::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Unregisters the handler held so far; overwriting its id would leave that entry with
        // nothing to remove it.
        Reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void SendMessage::Registration::Reset() {
    // Ids start at 1, so 0 marks a registration that holds nothing: default-made, moved from or
    // already reset.
    if (id_ == 0) return;
    std::lock_guard lock(State().mutex);
    State().entries.erase(id_);
    id_ = 0;
}

SendMessage::Registration SendMessage::Register(std::string objectName, std::string methodName, Handler handler) {
    std::lock_guard lock(State().mutex);
    // Ids rise, so handlers sharing the same names are called in the order they registered.
    auto id = State().nextId++;
    State().entries.emplace(id, Entry{std::move(objectName), std::move(methodName), std::move(handler)});
    return Registration(id);
}

void SendMessage::Post(std::string objectName, std::string methodName, std::string payload) {
    std::lock_guard lock(State().mutex);
    State().queue.push_back(Message{std::move(objectName), std::move(methodName), std::move(payload)});
}

bool SendMessage::HasReceiver(std::string_view objectName, std::string_view methodName) {
    std::lock_guard lock(State().mutex);
    for (auto& [id, entry] : State().entries) {
        if (entry.objectName == objectName && entry.methodName == methodName) return true;
    }
    return false;
}

void SendMessage::ClearQueue() {
    std::lock_guard lock(State().mutex);
    State().queue.clear();
}

void SendMessage::DeliverQueued() {
    std::deque<Message> messages;
    {
        std::lock_guard lock(State().mutex);
        // Messages posted by handlers go into the now empty queue and wait for the next call.
        messages.swap(State().queue);
    }
    for (auto& message : messages) {
        std::vector<Handler> handlers;
        {
            std::lock_guard lock(State().mutex);
            for (auto& [id, entry] : State().entries) {
                if (entry.objectName == message.objectName && entry.methodName == message.methodName) {
                    // Copied so that the calls run without the lock: the mutex is not recursive,
                    // and a handler may post, register or unregister.
                    handlers.push_back(entry.handler);
                }
            }
        }
        if (handlers.empty()) {
            Log::Warning("SendMessage: no receiver " + message.objectName + "." + message.methodName +
                         "; message dropped");
            continue;
        }
        for (auto& handler : handlers) {
            RunGuarded("SendMessage " + message.objectName + "." + message.methodName,
                       [&] { handler(message.payload); });
        }
    }
}

}  // namespace vanta
