#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <map>

namespace brisola {

// The result of looking a secret up: found (with its bytes), known to be absent, or not knowable
// now (no session bus, no keyring, a locked keyring), in which case `reason` says why.
struct SecretLookup {
    enum class Status { Found, NotFound, Unavailable };
    Status status = Status::NotFound;
    QByteArray value;
    QString reason;
};

// A place for the few secrets the application keeps between runs. Every operation may wait on the
// desktop's secret service, so all of them are asynchronous. Writes and removals answer an empty
// text on success, else the reason.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual QCoro::Task<SecretLookup> read(QString key) = 0;
    virtual QCoro::Task<QString> write(QString key, QByteArray value) = 0;
    virtual QCoro::Task<QString> remove(QString key) = 0;
};

// Secrets held in memory for one run; tests make it unreachable to stand for a missing keyring.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<SecretLookup> read(QString key) override;
    QCoro::Task<QString> write(QString key, QByteArray value) override;
    QCoro::Task<QString> remove(QString key) override;

    std::map<QString, QByteArray> entries;
    // When set, every operation fails with this reason.
    QString unreachableReason;
};

} // namespace brisola
