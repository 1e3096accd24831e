#pragma once
// Runtime permissions through the native permission helper. The answer comes back as
// "onPermissionGranted" / "onPermissionDenied" with the request code as text.
#include <cstdint>
#include <optional>
#include <string>

// A bit set; one request may combine bits.
enum PERMISSION : std::int64_t {
    kReadCalendar = 0x1,
    kWriteCalendar = 0x2,
    kCamera = 0x4,
    kReadContacts = 0x8,
    kWriteContacts = 0x10,
    kGetAccounts = 0x20,
    kAccessFineLocation = 0x40,
    kAccessCoraseLocation = 0x80,
    kRecordAudio = 0x100,
    kReadPhoneState = 0x200,
    kCallPhone = 0x400,
    kReadCallLog = 0x800,
    kWriteCallLog = 0x1000,
    kAddVoicemail = 0x2000,
    kUseSIP = 0x4000,
    kProcessOutgoingCalls = 0x8000,
    kBodySensors = 0x10000,
    kSendSMS = 0x20000,
    kReadSMS = 0x40000,
    kReceiveSMS = 0x80000,
    kReceiveWapPush = 0x100000,
    kReceiveMMS = 0x200000,
    kReadExternalStorage = 0x400000,
    kWriteExternalStorage = 0x800000,
};

class RuntimePermissionScript {
public:
    // Stored on every platform, forwarded on Android.
    void setGameObjectName(const std::string& name);
    const std::optional<std::string>& gameObjectName() const { return _gameObjectName; }

    // `permission` may combine several PERMISSION bits.
    void requestRuntimePermissions(int requestCode, std::int64_t permission);

private:
    std::optional<std::string> _gameObjectName;
};
