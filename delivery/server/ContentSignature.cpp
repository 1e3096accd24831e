/*
 * Decides whether content needs a signature and checks one, reading the deployment's public key on
 * each call.
 */
#include "delivery/server/ContentSignature.h"

#include "delivery/server/Deployment.h"
#include "engine/crypto/Signature.h"

namespace delivery {

// An empty key turns the requirement off.
bool SignaturesRequired() { return !ContentDeployment::Current().contentPublicKey.empty(); }

bool VerifySignedContent(std::string_view name, int version, std::string_view bytes, std::string_view signature,
                         std::string& error) {
    return vanta::crypto::VerifyEd25519(ContentDeployment::Current().contentPublicKey,
                                        vanta::crypto::PublishedFileMessage(name, version, bytes), signature, &error);
}

}  // namespace delivery
