#pragma once
// Sharing and album saves through the native internal services. Share outcomes come back as
// "OnShareSuccessed" / "OnShareFailed".
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class ShareControllerScript {
public:
    // Stored on every platform (it addresses the album-save messages), forwarded on Android.
    void SetGameObjectNameForShare(const std::string& gameObjectName);
    const std::optional<std::string>& gameObjectName() const { return _gameObjectName; }

    void ShareToAll(const std::string& message, const std::string& imagePath);
    void ShareToEmail(const std::string& subject, const std::string& message, const std::string& imagePath);
    void ShareToFacebook(const std::string& message, const std::string& imagePath);
    void ShareToTwitter(const std::string& message, const std::string& imagePath);
    // Saves into the album folder `path`, tells the receiver how it went and returns the written
    // file's path; none off-device or when nothing was written. `length` is not used.
    std::optional<std::string> SaveImage(const std::string& path, std::span<const std::uint8_t> imageBytes, int length);

private:
    std::optional<std::string> _gameObjectName;
};
