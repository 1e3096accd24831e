#pragma once
// The three content server base URLs of a deployment. They come from the app's deployment file
// ("deployment.json" in the packaged app data) and may be overridden on the command line, so each
// deployment (and each test) points the host at its own servers.
#include <filesystem>
#include <string>

#include "delivery/transfer/RetryPolicy.h"

namespace delivery {

struct ContentDeployment {
    // Without a deployment file the host only talks to a content server on this machine (the
    // demo server's port), never to a guessed host.
    std::string chinaCdnUrl = "http://127.0.0.1:8765/";
    std::string storageHostUrl = "http://127.0.0.1:8765/";
    std::string globalCdnUrl = "http://127.0.0.1:8765/";

    // Archives, single files, file lists, archive descriptions and signatures that fail for a
    // retryable reason are tried again ("transferAttempts" counts the first try, so 1 never
    // retries; "retryBackoffSeconds", "retryBackoffCapSeconds").
    CustomDownloader::RetryPolicy retry{3, 0.5, 8.0};
    // A cut-off archive keeps its partial file and the next attempt asks for the rest.
    bool resumeTransfers = true;
    // An Ed25519 public key (32 bytes, base64). When set, every file list and archive description
    // must carry a valid signature (see delivery/server/ContentSignature.h).
    std::string contentPublicKey;

    // Reads {"chinaCdnUrl", "storageHostUrl", "globalCdnUrl", "transferAttempts",
    // "retryBackoffSeconds", "retryBackoffCapSeconds", "resumeTransfers", "contentPublicKey"}; keys
    // left out keep their value.
    // False with a readable error when the file cannot be read or parsed (nothing changes then).
    bool LoadFile(const std::filesystem::path& file, std::string& error);
    // Every base URL ends with "/".
    void Normalise();

    static ContentDeployment& Current();
};

}  // namespace delivery
