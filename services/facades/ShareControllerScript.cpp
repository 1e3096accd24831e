/*
 * Shares text with a picture and saves pictures to the album through the shared
 * QVXInternalAdapter. The share methods all end in ShareToEmail, so they make the same native mail
 * call and differ only in the subject. The stored receiver name is what SaveImage later hands to
 * ReportAlbumSave, so it has to be set before a save whose outcome should be heard.
 */
#include "services/facades/ShareControllerScript.h"

#include "services/facades/InternalSDKManagerScript.h"
#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

void ShareControllerScript::SetGameObjectNameForShare(const std::string& gameObjectName) {
    _gameObjectName = gameObjectName;
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().setGameObjName(gameObjectName));
}

void ShareControllerScript::ShareToAll(const std::string& message, const std::string& imagePath) {
    ShareToEmail("", message, imagePath);
}

void ShareControllerScript::ShareToEmail(const std::string& subject, const std::string& message,
                                         const std::string& imagePath) {
    if (HasNativeLayer()) Check(QVXInternalAdapter::getInstance().sendEmailAndFilePic(subject, message, imagePath));
}

void ShareControllerScript::ShareToFacebook(const std::string& message, const std::string& imagePath) {
    ShareToEmail("", message, imagePath);
}

void ShareControllerScript::ShareToTwitter(const std::string& message, const std::string& imagePath) {
    ShareToEmail("", message, imagePath);
}

std::optional<std::string> ShareControllerScript::SaveImage(const std::string& path,
                                                            std::span<const std::uint8_t> imageBytes, int /*length*/) {
    // Returns before the report, so without a native layer the receiver hears nothing.
    if (!HasNativeLayer()) return std::nullopt;
    // Value throws when the call itself fails, and then no report goes out. A call that succeeds
    // without a path is reported and returned as none.
    auto saved = native_call::Value(QVXInternalAdapter::getInstance().saveImageToAlbum(path, imageBytes));
    ReportAlbumSave(_gameObjectName, saved);
    return saved;
}
