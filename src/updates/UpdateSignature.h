#pragma once

#include <QByteArray>
#include <QString>

namespace brisola {

// Release archives are signed with Ed25519 in its pre-hashed form (Ed25519ph), so an archive of
// any size is checked while it is read in pieces.
namespace UpdateSignature {

// Throws UpdateError unless the 64-byte signature over the file's bytes matches the 32-byte key.
void verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey);

} // namespace UpdateSignature

} // namespace brisola
