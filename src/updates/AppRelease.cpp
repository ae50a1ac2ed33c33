#include "updates/AppRelease.h"

namespace brisola::AppRelease {

namespace {

bool isHttpsAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<QString> settingText(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

QUrl builtInDownloadURL()
{
    // A placeholder on a domain reserved for examples, which no one can take over and serve an
    // archive from, until the maker's download host is set ("BZDownloadURL" in Info.json).
    return QUrl(QStringLiteral("https://downloads.example.com/brisola/Brisola.tar.gz"));
}

QUrl downloadURL(const std::optional<QString> &configured, const QUrl &fallback)
{
    if (configured) {
        const QUrl url(configured->trimmed(), QUrl::StrictMode);
        if (isHttpsAddress(url))
            return url;
    }
    return fallback;
}

QUrl downloadURL(const QSettings &settings, const std::optional<QString> &infoValue)
{
    const QUrl fallback =
        downloadURL(settingText(settings, QStringLiteral("BuiltInDownloadURL")), builtInDownloadURL());
    const std::optional<QString> setting = settingText(settings, QStringLiteral("BZDownloadURL"));
    return downloadURL(setting ? setting : infoValue, fallback);
}

} // namespace brisola::AppRelease
