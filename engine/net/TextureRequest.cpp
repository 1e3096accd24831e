/*
 * Covers both ends of loading an image by request: one function escapes a path byte by byte into a
 * URL, the other tests the request's outcome step by step and decodes the body last.
 */
#include "engine/net/TextureRequest.h"

#include <cctype>

#include "engine/image/Texture2D.h"
#include "engine/net/WebRequest.h"

namespace vanta {

std::string FileUrl(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().generic_string();
    std::string url = "file://";
    for (unsigned char c : absolute) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            // The high four bits give the first digit, the low four the second: a space, 0x20,
            // becomes "%20".
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

TextureDownload TextureFromRequest(const WebRequest& request) {
    if (!request.isDone()) return {nullptr, "the request has not finished"};
    if (request.isNetworkError()) return {nullptr, request.error()};
    // A file URL has no HTTP status and leaves the code at 0, so requiring 200 here would reject
    // local images.
    if (request.responseCode() >= 400) return {nullptr, "HTTP " + std::to_string(request.responseCode())};
    // The size comes from the image; 2 by 2 is only where decoding starts.
    auto texture = std::make_shared<Texture2D>(2, 2);
    if (!texture->LoadImage(request.data())) return {nullptr, "the body is not a PNG or JPEG image"};
    return {std::move(texture), {}};
}

}  // namespace vanta
