#pragma once
// Small pieces the bundle, resource and audio managers share: turning a content location into
// something the transfer engine fetches, telling a failed fetch, reading a local file whole, and
// clips of the built-in resource store.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/WebRequest.h"

namespace vanta {
class AudioClip;
}

namespace D3GM_Utils {

// Locations are either URLs ("file://...", "jar:file://..." inside an Android package, "http://...")
// or, on desktop, the streaming folder as a plain path. The transfer engine only takes URLs, so a
// plain path becomes a file URL; URLs pass unchanged.
std::string FetchableUrl(std::string_view location);

// Starts a GET of the location.
std::shared_ptr<vanta::WebRequest> StartFetch(std::string_view location);

// The error text of a finished fetch; empty when it delivered a body. An HTTP error status counts
// as an error: its body is the server's error page, not the content asked for.
std::string FetchError(const vanta::WebRequest& request);

// "file://" and then "file:///" removed from the front.
std::string StripFileScheme(std::string_view location);

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file);

// True when the text ends with the suffix.
bool EndsWith(std::string_view text, std::string_view suffix);

// A clip of the built-in resource store, addressed like its other assets by relative path without
// extension ("Sounds/click" finds "Sounds/click.ogg" or ".wav"); the store caches it like its other
// assets. Nothing for a refused path or a missing or undecodable file.
std::shared_ptr<vanta::AudioClip> LoadBuiltInAudioClip(std::string_view path);

}  // namespace D3GM_Utils
