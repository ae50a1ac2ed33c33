/*
 * Checks a downloaded archive against a 64-byte signature and a 32-byte public key with
 * libsodium's multi-part Ed25519ph API. The file is read in 1 MiB chunks, so the whole archive
 * never sits in memory. Each failure throws UpdateError; a normal return means the signature
 * matched.
 */
#include "updates/UpdateSignature.h"

#include "updates/Updater.h"

#include <QFile>

#include <sodium.h>

namespace brisola::UpdateSignature {

void verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    // sodium_init returns 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw UpdateError(QStringLiteral("The signature check of the update could not start."));
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        throw UpdateError(QStringLiteral("The update is not signed by Brisola."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("The downloaded update could not be read."));
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            throw UpdateError(QStringLiteral("The downloaded update could not be read."));
        // A read of zero bytes marks the end of the file.
        if (read == 0)
            break;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(buffer.constData()),
                           static_cast<unsigned long long>(read));
    }
    // crypto_sign_final_verify takes a non-const signature pointer, so it gets a copy instead of
    // the caller's bytes.
    QByteArray signatureCopy = signature;
    if (crypto_sign_final_verify(&state, reinterpret_cast<unsigned char *>(signatureCopy.data()),
                                 reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        throw UpdateError(
            QStringLiteral("The downloaded update is not signed by Brisola, so it was not installed."));
}

} // namespace brisola::UpdateSignature
