#pragma once
// Send-message: the native layer calls the host by (object name, method name, one text payload).
//
// Components that receive such calls register a handler under their object's name. A message may be
// posted from any thread; it is queued and delivered on the main thread at the start of the next
// frame, in posting order. A message to an unknown object or method is logged and dropped.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vanta {

class SendMessage {
public:
    using Handler = std::function<void(const std::string& payload)>;

    // Keeps a handler registered while it lives; destroying it unregisters.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { Reset(); }
        void Reset();
        explicit operator bool() const { return id_ != 0; }

    private:
        friend class SendMessage;
        explicit Registration(unsigned long long id) : id_(id) {}
        unsigned long long id_ = 0;
    };

    [[nodiscard]] static Registration Register(std::string objectName, std::string methodName, Handler handler);

    // Thread-safe.
    static void Post(std::string objectName, std::string methodName, std::string payload);

    // Main thread: delivers everything queued so far. Called by the engine at the start of a frame.
    static void DeliverQueued();
    static bool HasReceiver(std::string_view objectName, std::string_view methodName);
    static void ClearQueue();
};

}  // namespace vanta
