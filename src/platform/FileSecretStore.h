#pragma once

#include "platform/SecretStore.h"

namespace brisola {

// One secret kept in one private file, for machines without a keyring, chosen by the user. The
// folders it creates are 0700 and the file is 0600 from the moment it exists; replacement is
// atomic. Every key names the same file.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString path);

    QCoro::Task<SecretLookup> read(QString key) override;
    QCoro::Task<QString> write(QString key, QByteArray value) override;
    QCoro::Task<QString> remove(QString key) override;

private:
    QString m_path;
};

} // namespace brisola
