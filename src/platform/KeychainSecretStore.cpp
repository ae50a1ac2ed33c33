/*
 * Reads, keeps and removes one binary secret per key in the desktop keyring through QtKeychain
 * jobs. Each call builds its job with `makeJob`, suspends in `run` until the job's finished
 * signal, and only then reads the job's error and data. That error is mapped to a `SecretLookup`
 * or to a reason string, which is empty on success. `problemOf` turns every other failure into a
 * user sentence.
 */
#include "platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QLoggingCategory>

#include <QCoroSignal>

#include <memory>

namespace brisola {

namespace {

Q_LOGGING_CATEGORY(keyringLog, "com.brisola.mac.Auth")

// The library's text may be a system error ("Failed to execute child process …"); the user is
// told what failed in words, and the raw text goes to the log.
QString problemOf(const QKeychain::Job &job, const char *operation)
{
    qCWarning(keyringLog).noquote() << "The keyring could not" << operation
                                    << "the session:" << job.errorString();
    if (job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser)
        return QStringLiteral("The desktop keyring refused access.");
    return QStringLiteral("The desktop keyring could not be reached.");
}

template <typename Job> std::unique_ptr<Job> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<Job>(service);
    // Auto-delete is off because the `unique_ptr` owns the job. A self-deleting job would be freed
    // after finished, before its error and data are read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

template <typename Job> QCoro::Task<> run(Job &job)
{
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretLookup> KeychainSecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(*job);
    switch (job->error()) {
    case QKeychain::NoError:
        co_return SecretLookup{SecretLookup::Status::Found, job->binaryData(), {}};
    case QKeychain::EntryNotFound:
        co_return SecretLookup{SecretLookup::Status::NotFound, {}, {}};
    default:
        // This branch catches every error other than a missing entry. `problemOf` still words
        // denied access apart from an unreachable keyring.
        co_return SecretLookup{SecretLookup::Status::Unavailable, {}, problemOf(*job, "read")};
    }
}

QCoro::Task<QString> KeychainSecretStore::write(QString key, QByteArray value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setBinaryData(value);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError ? QString() : problemOf(*job, "keep");
}

QCoro::Task<QString> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(*job);
    // A missing entry counts as removed, so removing twice, or removing what was never kept,
    // reports no problem.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return QString();
    co_return problemOf(*job, "remove");
}

} // namespace brisola
