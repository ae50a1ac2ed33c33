/*
 * Serves reads, writes and removals from the in-memory map, each finishing without suspending; a
 * non-empty unreachableReason fails all three before the map is touched.
 */
#include "platform/SecretStore.h"

namespace brisola {

QCoro::Task<SecretLookup> MemorySecretStore::read(QString key)
{
    if (!unreachableReason.isEmpty())
        co_return SecretLookup{SecretLookup::Status::Unavailable, {}, unreachableReason};
    const auto found = entries.find(key);
    if (found == entries.end())
        co_return SecretLookup{SecretLookup::Status::NotFound, {}, {}};
    co_return SecretLookup{SecretLookup::Status::Found, found->second, {}};
}

QCoro::Task<QString> MemorySecretStore::write(QString key, QByteArray value)
{
    if (!unreachableReason.isEmpty())
        co_return unreachableReason;
    entries[key] = value;
    co_return QString();
}

QCoro::Task<QString> MemorySecretStore::remove(QString key)
{
    if (!unreachableReason.isEmpty())
        co_return unreachableReason;
    // Removing a key that is absent still answers success, as erase does nothing then.
    entries.erase(key);
    co_return QString();
}

} // namespace brisola
