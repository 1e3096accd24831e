/*
 * Makes Ed25519 key pairs, signs messages and checks signatures through OpenSSL, with keys and
 * signatures passed in and out as text. Signing and checking must be given the same message bytes,
 * which PublishedFileMessage() builds for published files. Base64 input goes through one strict
 * decoder that knows the length it expects, so a malformed key or signature is turned down before
 * OpenSSL sees it. OpenSSL objects are held by owning pointers, so an early return releases them.
 */
#include "engine/crypto/Signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace vanta::crypto {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Returns false so that a bool function can return the call itself; functions that return an
// optional call it and then return nullopt.
bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Base64 takes 4 characters for each started group of 3 bytes: 32 bytes give 44 characters and 64
// bytes give 88. EVP_EncodeBlock also writes a closing zero, which lands on the string's own
// terminator.
std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::string text(4 * ((size + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

// Exactly `expected` bytes of strict base64 (white space around it allowed), or nullopt.
std::optional<std::vector<unsigned char>> FromBase64(std::string_view text, std::size_t expected) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' ')) text.remove_prefix(1);
    // A key must have 44 characters and a signature 88. This also ensures the multiple of four
    // that EVP_DecodeBlock requires.
    if (text.size() != 4 * ((expected + 2) / 3)) return std::nullopt;
    // EVP_DecodeBlock tolerates some white space at the ends by itself, so the alphabet is checked
    // here first.
    for (char c : text) {
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/' || c == '=';
        if (!valid) return std::nullopt;
    }
    // Sized for the padding too: 44 characters decode to 33 bytes, one more than a key has, and 88
    // decode to 66, two more than a signature has.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0 || static_cast<std::size_t>(decoded) < expected) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = expected; i < static_cast<std::size_t>(decoded); ++i) {
        if (bytes[i] != 0) return std::nullopt;
    }
    bytes.resize(expected);
    // Encoding the bytes again must give the same text. This rejects misplaced padding and stray
    // bits in the last character before the padding, so each value has exactly one accepted
    // spelling.
    if (Base64(bytes.data(), bytes.size()) != text) return std::nullopt;
    return bytes;
}

}  // namespace

// Line breaks separate the header, name and version, and the raw bytes come last: name "a",
// version 3 and bytes "xy" end in "a", "3" and "xy" on three lines. Any change to this layout
// makes signatures over the old layout fail.
std::string PublishedFileMessage(std::string_view name, int version, std::string_view bytes) {
    std::string message = "vanta-signed-content\n";
    message += name;
    message += "\n" + std::to_string(version) + "\n";
    message += bytes;
    return message;
}

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair(std::string* error) {
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_keygen(context.get(), &raw) <= 0) {
        Fail(error, "cannot generate an Ed25519 key");
        return std::nullopt;
    }
    // From here the key is owned, so the returns below free it.
    Key key(raw);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the PEM text holds the private key unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        Fail(error, "cannot write the private key");
        return std::nullopt;
    }
    char* data = nullptr;
    // The pointer refers to memory inside the BIO, so the text is copied into the pair while the
    // BIO is still alive.
    const long size = BIO_get_mem_data(bio.get(), &data);
    Ed25519KeyPair pair;
    pair.privatePem.assign(data, static_cast<std::size_t>(size));
    unsigned char publicKey[kPublicKeyBytes];
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t publicSize = sizeof publicKey;
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey, &publicSize) != 1 || publicSize != kPublicKeyBytes) {
        Fail(error, "cannot read the public key");
        return std::nullopt;
    }
    pair.publicBase64 = Base64(publicKey, publicSize);
    return pair;
}

std::optional<std::string> SignEd25519(std::string_view privatePem, std::string_view message, std::string* error) {
    // The BIO reads the caller's text in place, without a copy.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can carry other kinds of key, such as RSA, so the type is checked as well as the parse.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        Fail(error, "not an Ed25519 private key in PEM form");
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    unsigned char signature[kSignatureBytes];
    std::size_t size = sizeof signature;
    // The digest argument stays null because Ed25519 does its own hashing. It also needs the whole
    // message in one call, so there is no update step for feeding it in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        Fail(error, "cannot sign");
        return std::nullopt;
    }
    return Base64(signature, size);
}

bool VerifyEd25519(std::string_view publicBase64, std::string_view message, std::string_view signatureBase64,
                   std::string* error) {
    auto publicKey = FromBase64(publicBase64, kPublicKeyBytes);
    if (!publicKey) return Fail(error, "the public key is not 32 bytes of base64");
    auto signature = FromBase64(signatureBase64, kSignatureBytes);
    if (!signature) return Fail(error, "the signature is not 64 bytes of base64");
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey->data(), publicKey->size()));
    if (!key) return Fail(error, "the public key is not an Ed25519 key");
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Fail(error, "cannot verify");
    // The result is 1 for a match, 0 for a mismatch and may be negative for other errors, so it is
    // compared with 1 and not tested as true or false.
    if (EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return Fail(error, "the signature does not match");
    return true;
}

}  // namespace vanta::crypto
