#pragma once

#include "platform/SecretStore.h"

namespace brisola {

// Secrets in the desktop's Secret Service (the login keyring) through QtKeychain, under one
// service name. Never falls back to plain preferences: without a keyring the secret is not kept.
// Its reasons are plain sentences for the user; the library's own error goes to the log.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<SecretLookup> read(QString key) override;
    QCoro::Task<QString> write(QString key, QByteArray value) override;
    QCoro::Task<QString> remove(QString key) override;

private:
    QString m_service;
};

} // namespace brisola
