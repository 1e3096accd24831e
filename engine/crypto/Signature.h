#pragma once
// Ed25519 signatures, for content a publisher signed.
//
// Keys travel as text: the public key as the base64 of its 32 bytes (small enough for a settings
// file), the private key as PEM (PKCS#8), the signature as the base64 of its 64 bytes. Every
// failure is a value with a readable reason; nothing throws.
#include <optional>
#include <string>
#include <string_view>

namespace vanta::crypto {

struct Ed25519KeyPair {
    std::string privatePem;
    std::string publicBase64;
};

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair(std::string* error = nullptr);
// The base64 signature of `message`, or nullopt (with the reason) for a key that is not an
// Ed25519 private key.
std::optional<std::string> SignEd25519(std::string_view privatePem, std::string_view message,
                                       std::string* error = nullptr);
// True only for a well-formed key and a signature of exactly this message by its private key.
bool VerifyEd25519(std::string_view publicBase64, std::string_view message, std::string_view signatureBase64,
                   std::string* error = nullptr);

// What the publisher of a content server signs for one file of a version folder: a fixed header,
// the file's name (which begins with its package's name), the version and the file's bytes, so a
// signature holds for that file of that package in that version only. The content packer writes
// the signatures and the updaters check them with this one function.
std::string PublishedFileMessage(std::string_view name, int version, std::string_view bytes);

}  // namespace vanta::crypto
