#pragma once

#include "platform/SecretStore.h"

namespace brisola {

// One secret kept in one private file, for machines without a keyring, chosen by the user. The
// folders it creates are 0700 and the file is 0600 from the moment it exists; replacement is
// atomic. Every key names the same file. Reading refuses a link, anything but a regular file of
// this user, and a file larger than a session; a file or folder that others may read is made
// private first.
class FileSecretStore final : public SecretStore {
public:
    // A refresh token is a few hundred bytes.
    static constexpr qint64 maximumSize = 4 * 1024;

    explicit FileSecretStore(QString path);

    QCoro::Task<SecretLookup> read(QString key) override;
    QCoro::Task<QString> write(QString key, QByteArray value) override;
    QCoro::Task<QString> remove(QString key) override;

private:
    QString m_path;
};

} // namespace brisola
