/*
 * Reads and checks the identity service configuration. parse turns a file into options, a refusal
 * sentence and a read failure, and each static query runs it afresh and keeps one part.
 * configureFromFile only records the path, so options() reads the file again on every call and an
 * edited file counts without a restart; configure holds fixed options instead and clears the path.
 * locateFile decides which file is meant, and isAcceptableEndpoint is the rule every endpoint must
 * pass.
 */
#include "account/IdentityConfig.h"

#include "core/BoundedFile.h"
#include "core/ResourceLocator.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace brisola {

namespace {

using Json = nlohmann::json;

// Large enough for any real configuration; a bigger file is not one.
constexpr qint64 maximumFileSize = 64 * 1024;

// Every return from parse fills exactly one of options and problem.
struct Parsed {
    std::optional<IdentityOptions> options;
    QString problem;
    // Why a file that is there cannot be read; empty when it was read or is not there.
    QString readFailure;
};

Parsed parse(const QString &path)
{
    // Read at every sign-in on the main thread: a FIFO or a device there must not block it.
    QString reason;
    const std::optional<QByteArray> read = readBoundedFile(path, maximumFileSize, &reason);
    if (!read) {
        // Only a path that exists gives a readFailure. A missing file still gets a problem but no
        // failure, so it reads as simply not set up.
        const QString failure = QFileInfo::exists(path) ? reason : QString();
        return {std::nullopt, QStringLiteral("cannot read the file: ") + reason, failure};
    }
    const QByteArray &bytes = *read;
    // Parsing without exceptions makes malformed bytes come back as a discarded value instead of
    // throwing.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return {std::nullopt, QStringLiteral("the file is not a JSON object"), {}};

    QString problem;
    // Absent and null keys count alike. Only the first problem is kept, so a later missing or
    // non-text key never overwrites it.
    auto text = [&](const char *key, bool required) -> QString {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) {
            if (required && problem.isEmpty())
                problem = QStringLiteral("%1 is missing").arg(QLatin1String(key));
            return {};
        }
        if (!found->is_string()) {
            if (problem.isEmpty())
                problem = QStringLiteral("%1 is not text").arg(QLatin1String(key));
            return {};
        }
        return QString::fromStdString(found->get<std::string>());
    };
    auto endpoint = [&](const char *key) -> QUrl {
        const QString value = text(key, true);
        // After any earlier failure, later endpoints are neither parsed nor checked, so the
        // problem names the first bad key in reading order.
        if (!problem.isEmpty())
            return {};
        const QUrl url(value, QUrl::StrictMode);
        if (!IdentityConfig::isAcceptableEndpoint(url))
            problem = QStringLiteral("%1 must be an https address (plain http only to this computer)")
                          .arg(QLatin1String(key));
        return url;
    };

    IdentityOptions options;
    // A missing client id or key is kept as empty: sign-in names which one is missing.
    options.clientId = text("CLIENT_ID", false);
    options.apiKey = text("API_KEY", false);
    options.clientSecret = text("CLIENT_SECRET", false);
    options.authorizationEndpoint = endpoint("AUTHORIZATION_ENDPOINT");
    options.tokenEndpoint = endpoint("TOKEN_ENDPOINT");
    options.signInEndpoint = endpoint("SIGN_IN_ENDPOINT");
    options.refreshEndpoint = endpoint("TOKEN_REFRESH_ENDPOINT");
    if (!problem.isEmpty())
        return {std::nullopt, problem, {}};
    return {options, {}, {}};
}

} // namespace

std::optional<IdentityOptions> IdentityConfig::optionsFromFile(const QString &path)
{
    return parse(path).options;
}

QString IdentityConfig::problemWithFile(const QString &path)
{
    return parse(path).problem;
}

QString IdentityConfig::readFailure(const QString &path)
{
    return parse(path).readFailure;
}

bool IdentityConfig::configureFromFile(const QString &path)
{
    // Clearing the stored options leaves the file as the only source; the result comes from a
    // fresh parse of it.
    m_options.reset();
    m_file = path;
    return isConfigured();
}

std::optional<IdentityOptions> IdentityConfig::options() const
{
    if (!m_file.isEmpty())
        return optionsFromFile(m_file);
    return m_options;
}

QString IdentityConfig::userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brisola/identity.json");
}

QString IdentityConfig::locateFile()
{
    // The environment variable wins even when the named file does not exist, because it is
    // returned unchecked.
    const QString named = qEnvironmentVariable("BRISOLA_IDENTITY_CONFIG");
    if (!named.isEmpty())
        return named;
    // A file that is there but unreadable is still the one meant: it is reported, not skipped.
    const QString own = userFile();
    if (QFileInfo::exists(own))
        return own;
    return ResourceLocator::standard().path(QStringLiteral("identity.json")).value_or(QString());
}

bool IdentityConfig::isAcceptableEndpoint(const QUrl &url)
{
    // User info, a query or a fragment makes an endpoint unacceptable whatever its scheme.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace brisola
