#include "platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace brisola {

namespace {

template <typename Job> std::unique_ptr<Job> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<Job>(service);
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
        co_return SecretLookup{SecretLookup::Status::Unavailable, {}, job->errorString()};
    }
}

QCoro::Task<QString> KeychainSecretStore::write(QString key, QByteArray value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setBinaryData(value);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError ? QString() : job->errorString();
}

QCoro::Task<QString> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(*job);
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return QString();
    co_return job->errorString();
}

} // namespace brisola
