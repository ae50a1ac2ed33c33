/*
 * Builds the updater's configuration from the bundled information file, then lets the environment
 * replace the feed and key and the settings replace only the download page. load reads the file
 * through readInfoFile first, so those overrides always win. validFeedURL and validPublicKey turn
 * the optional strings into a usable address and 32 key bytes, or throw UpdateError with a message
 * for the user. isPermittedUpdateAddress holds the address rule they share: https anywhere, plain
 * http only to a loopback host.
 */
#include "updates/UpdateConfiguration.h"

#include "core/ResourceLocator.h"
#include "updates/Updater.h"

#include <QFile>
#include <QHostAddress>

#include <nlohmann/json.hpp>

namespace brisola {

namespace {

// A missing key or a value of another type, such as a number or null, gives no value, so a wrongly
// typed entry counts as absent.
std::optional<QString> infoText(const nlohmann::json &info, const char *key)
{
    const auto it = info.find(key);
    if (it == info.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void overrideFromEnvironment(std::optional<QString> &value, const QProcessEnvironment &environment,
                             const QString &name)
{
    // value() gives an empty string for an unset variable, so unset and blank ("  ") both keep the
    // earlier value; a non-blank value is stored untrimmed and the validators trim it later.
    const QString given = environment.value(name);
    if (!given.trimmed().isEmpty())
        value = given;
}

bool isLoopbackHost(const QString &host)
{
    // localhost is matched by name, in any letter case, because QHostAddress parses only numeric
    // addresses.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

UpdateConfiguration UpdateConfiguration::readInfoFile(const QString &path)
{
    QFile file(path);
    // An unreadable file or one over 1 MiB gives an empty configuration rather than an error; it
    // later shows up as "no release feed is configured".
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing.
    const nlohmann::json info = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (info.is_discarded() || !info.is_object())
        return {};
    // Brace order follows the fields: feedURL, publicKey, downloadPage.
    return {infoText(info, "BZFeedURL"), infoText(info, "BZPublicEDKey"), infoText(info, "BZDownloadURL")};
}

UpdateConfiguration UpdateConfiguration::load(const ResourceLocator &resources, const QSettings &settings,
                                              const QProcessEnvironment &environment)
{
    UpdateConfiguration configuration;
    // When the resources have no Info.json, the configuration starts empty and only the overrides
    // can fill it.
    if (const auto path = resources.path(QStringLiteral("Info.json")))
        configuration = readInfoFile(*path);
    overrideFromEnvironment(configuration.feedURL, environment, QStringLiteral("BRISOLA_UPDATE_FEED_URL"));
    overrideFromEnvironment(configuration.publicKey, environment,
                            QStringLiteral("BRISOLA_UPDATE_PUBLIC_KEY"));
    // An absent settings key gives an invalid QVariant, which keeps the file's download page.
    const QVariant downloadPage = settings.value(QStringLiteral("BZDownloadURL"));
    if (downloadPage.isValid())
        configuration.downloadPage = downloadPage.toString();
    return configuration;
}

QUrl UpdateConfiguration::validFeedURL() const
{
    if (!feedURL || feedURL->trimmed().isEmpty())
        throw UpdateError(QStringLiteral("no release feed is configured."));
    const QUrl url(feedURL->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw UpdateError(QStringLiteral("the release feed address \"%1\" is not valid.").arg(*feedURL));
    if (!isPermittedUpdateAddress(url))
        throw UpdateError(QStringLiteral("the release feed must be an https address."));
    return url;
}

QByteArray UpdateConfiguration::validPublicKey() const
{
    if (!publicKey || publicKey->trimmed().isEmpty())
        throw UpdateError(QStringLiteral("no update signing key is configured."));
    // An invalid character aborts the decoding instead of being skipped. The size check then
    // rejects well-formed base64 of the wrong length: 44 characters with one '=' decode to the
    // required 32 bytes.
    const auto decoded = QByteArray::fromBase64Encoding(publicKey->trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        throw UpdateError(QStringLiteral("the update signing key is not a valid key."));
    return decoded.decoded;
}

bool isPermittedUpdateAddress(const QUrl &url)
{
    // Any URL without a host is refused, whatever its scheme.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace brisola
