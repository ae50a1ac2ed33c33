/*
 * Makes a per-run Ed25519 key pair with libsodium, signs bytes in the multi-part prehashed form
 * (Ed25519ph), and encodes bytes as padded standard base64. sign does not start libsodium itself,
 * so it relies on generate having run first.
 */
#include "ReleaseSigning.h"

#include <sodium.h>
#include <stdexcept>

namespace releasefeed {

SigningKey SigningKey::generate()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium did not start");
    SigningKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.secretKey.data()));
    return key;
}

std::string SigningKey::sign(const std::string &bytes) const
{
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    // Sized to crypto_sign_BYTES, which is 64; the null length pointer below skips reporting the
    // length.
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(secretKey.data()));
    return signature;
}

std::string base64(const std::string &bytes)
{
    // The encoded length counts a closing NUL, which the resize below cuts off: 3 bytes give 5,
    // four characters plus the NUL.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

} // namespace releasefeed
