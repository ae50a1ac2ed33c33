#pragma once

#include "updates/ReleaseVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace brisola {

// One release the feed offers for one platform.
struct FeedItem {
    QString version;
    QString displayVersion;
    QString platform;
    QUrl url;
    std::uint64_t length = 0;
    QByteArray signature; // Ed25519ph over the archive, 64 bytes

    bool operator==(const FeedItem &) const = default;
};

// The release feed: {"items":[{"version","displayVersion","platform","url","length","signature"}]}.
namespace UpdateFeed {

// The largest feed document read.
inline constexpr qint64 maximumSize = 1024 * 1024;
// The largest release archive downloaded; a feed that announces more is not believed.
inline constexpr std::uint64_t maximumArchiveSize = std::uint64_t(1) << 30;

// The usable items for the platform. Items for other platforms, without an address, a positive
// length up to maximumArchiveSize or a well-formed signature, or with a version that is not one, are
// left out. Throws
// UpdateError when the document is not a feed at all.
std::vector<FeedItem> parse(const QByteArray &document, const QString &platform);

// The newest item strictly newer than the running version, or none.
std::optional<FeedItem> newestUpdate(const std::vector<FeedItem> &items, const ReleaseVersion &running);

// This machine's platform name, such as "linux-x86_64".
QString currentPlatform();

} // namespace UpdateFeed

} // namespace brisola
