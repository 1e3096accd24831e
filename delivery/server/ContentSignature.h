#pragma once
// Content a publisher signed. With a public key in the deployment ("contentPublicKey"), every file
// list and archive description the updaters fetch must come with its signature: a file named after
// it followed by ".sig" beside it on the server, holding the base64 Ed25519 signature of
// vanta::crypto::PublishedFileMessage(name, version, bytes). The name (for instance "mainapp.txt"
// or "level_5.zip.txt") carries the package's name, so a signature holds for one file of one
// package in one version only: an older list served in a newer version root does not verify.
#include <string>
#include <string_view>

namespace delivery {

inline constexpr const char* kSignatureSuffix = ".sig";

// A public key is configured.
bool SignaturesRequired();
// The signature text (a ".sig" file's body) holds for these bytes under the configured key.
bool VerifySignedContent(std::string_view name, int version, std::string_view bytes, std::string_view signature,
                         std::string& error);

}  // namespace delivery
