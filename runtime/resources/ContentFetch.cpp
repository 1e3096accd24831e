/*
 * Bridges plain paths and URLs: StartFetch turns a location into a URL and sends the request,
 * while StripFileScheme and ReadWholeFile serve direct disk reads. Failures come back as values,
 * an error text or nullopt.
 */
#include "runtime/resources/ContentFetch.h"

#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "engine/audio/AudioClip.h"
#include "engine/resources/ResourceStore.h"

namespace D3GM_Utils {

std::string FetchableUrl(std::string_view location) {
    if (location.find("://") != std::string_view::npos) return std::string(location);
    return "file://" + std::string(location);
}

std::shared_ptr<vanta::WebRequest> StartFetch(std::string_view location) {
    auto request = vanta::WebRequest::Get(FetchableUrl(location));
    request->Send();
    return request;
}

std::string FetchError(const vanta::WebRequest& request) {
    // A network error without text still needs a non-empty answer, since empty means success.
    if (request.isNetworkError()) return request.error().empty() ? "network error" : request.error();
    if (!request.error().empty()) return request.error();
    if (request.responseCode() >= 400) return "HTTP " + std::to_string(request.responseCode());
    return {};
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string StripFileScheme(std::string_view location) {
    std::string text(location);
    for (std::string_view scheme : {"file://", "file:///"}) {
        if (text.rfind(scheme, 0) == 0) text.erase(0, scheme.size());
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file) {
    std::error_code error;
    // Folders and missing paths stop here; the error_code form reports trouble without throwing.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::shared_ptr<vanta::AudioClip> LoadBuiltInAudioClip(std::string_view path) {
    return vanta::ResourceStore::BuiltIn().Load<vanta::AudioClip>(path);
}

}  // namespace D3GM_Utils
