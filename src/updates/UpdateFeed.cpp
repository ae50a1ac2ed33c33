/*
 * Reads the release feed's JSON into FeedItems for one platform and picks the newest one above the
 * running version. parse throws only when the whole document is not an object with an items array.
 * readItem silently drops each item that has a missing or wrongly typed field, another platform, a
 * version that does not parse, a bad address, a length out of range or a signature that is not 64
 * bytes of base64. newestUpdate then compares versions with ReleaseVersion.
 */
#include "updates/UpdateFeed.h"

#include "updates/Updater.h"

#include <QSysInfo>

#include <nlohmann/json.hpp>

namespace brisola::UpdateFeed {

namespace {

std::optional<QString> text(const nlohmann::json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<FeedItem> readItem(const nlohmann::json &item, const QString &platform)
{
    if (!item.is_object())
        return std::nullopt;
    const auto version = text(item, "version");
    const auto itemPlatform = text(item, "platform");
    const auto url = text(item, "url");
    const auto signature = text(item, "signature");
    const auto length = item.find("length");
    // Only an unsigned integer is accepted, so "length": 1.5 or -1 drops the item.
    if (!version || !itemPlatform || !url || !signature || length == item.end() ||
        !length->is_number_unsigned())
        return std::nullopt;
    // The platform must match exactly, e.g. "linux-x86_64".
    if (*itemPlatform != platform || !ReleaseVersion::parse(*version))
        return std::nullopt;
    FeedItem result;
    result.version = *version;
    // A missing or blank displayVersion falls back to the raw version.
    result.displayVersion = text(item, "displayVersion").value_or(*version);
    if (result.displayVersion.trimmed().isEmpty())
        result.displayVersion = *version;
    result.platform = *itemPlatform;
    result.url = QUrl(*url, QUrl::StrictMode);
    result.length = length->get<std::uint64_t>();
    const auto decoded =
        QByteArray::fromBase64Encoding(signature->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A length of 0 or over maximumArchiveSize (1 GiB) drops the item; 64 bytes is the size of an
    // Ed25519 signature.
    if (!result.url.isValid() || result.url.isRelative() || result.length == 0 ||
        result.length > maximumArchiveSize || !decoded || decoded.decoded.size() != 64)
        return std::nullopt;
    result.signature = decoded.decoded;
    return result;
}

} // namespace

std::vector<FeedItem> parse(const QByteArray &document, const QString &platform)
{
    const nlohmann::json feed = nlohmann::json::parse(document.begin(), document.end(), nullptr, false);
    if (feed.is_discarded() || !feed.is_object() || !feed.contains("items") || !feed["items"].is_array())
        throw UpdateError(QStringLiteral("The update server sent a list of releases that cannot be read."));
    std::vector<FeedItem> items;
    // Dropped items leave no trace, so an array with no usable entry gives an empty list, not an
    // error.
    for (const nlohmann::json &item : feed["items"]) {
        if (auto parsed = readItem(item, platform))
            items.push_back(std::move(*parsed));
    }
    return items;
}

std::optional<FeedItem> newestUpdate(const std::vector<FeedItem> &items, const ReleaseVersion &running)
{
    std::optional<FeedItem> best;
    std::optional<ReleaseVersion> bestVersion;
    for (const FeedItem &item : items) {
        const auto version = ReleaseVersion::parse(item.version);
        // A version equal to the running one is skipped, so an application that is current gets
        // nothing. Among equal newer versions the first one stays, because the comparison is
        // strict.
        if (!version || *version <= running)
            continue;
        if (!bestVersion || *version > *bestVersion) {
            best = item;
            bestVersion = version;
        }
    }
    return best;
}

QString currentPlatform()
{
    // The architecture comes from Qt, such as "x86_64" or "arm64", behind a fixed "linux-" prefix.
    return QStringLiteral("linux-") + QSysInfo::currentCpuArchitecture();
}

} // namespace brisola::UpdateFeed
