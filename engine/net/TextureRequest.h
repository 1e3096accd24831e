#pragma once
// Images fetched with a web request: the URL of a local file, and the texture a finished request
// delivered.
#include <filesystem>
#include <memory>
#include <string>

namespace vanta {

class Texture2D;
class WebRequest;

// "file://" and the path, made absolute and percent-encoded, so the request reads exactly that
// file: a "%", "?" or "#" in a file name stays part of the name.
std::string FileUrl(const std::filesystem::path& path);

struct TextureDownload {
    std::shared_ptr<Texture2D> texture;
    std::string error;  // empty when there is a texture
    explicit operator bool() const { return texture != nullptr; }
};

// The PNG or JPEG body of a finished request as a texture. An unfinished request, a network error,
// an HTTP error status or a body that is no image give the reason instead.
TextureDownload TextureFromRequest(const WebRequest& request);

}  // namespace vanta
