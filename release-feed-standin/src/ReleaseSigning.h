#pragma once

#include <string>

namespace releasefeed {

// An Ed25519 key pair made for one run; the private half never leaves memory.
struct SigningKey {
    std::string publicKey; // 32 bytes
    std::string secretKey; // 64 bytes

    static SigningKey generate();
    // The Ed25519ph signature (64 bytes) over the bytes, as the updater checks it.
    std::string sign(const std::string &bytes) const;
};

std::string base64(const std::string &bytes);

} // namespace releasefeed
