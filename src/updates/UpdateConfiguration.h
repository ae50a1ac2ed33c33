#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

class ResourceLocator;

// Where the updater looks for releases and whose signature it trusts, as configured: the
// application's information file, each key overridable by a setting of the same name.
struct UpdateConfiguration {
    std::optional<QString> feedURL;      // "BZFeedURL"
    std::optional<QString> publicKey;    // "BZPublicEDKey", base64 of the 32-byte Ed25519 key
    std::optional<QString> downloadPage; // "BZDownloadURL"

    // The information file (Info.json among the resources) under the settings.
    static UpdateConfiguration load(const ResourceLocator &resources, const QSettings &settings);
    // The keys of one information file; a missing or unreadable file has none.
    static UpdateConfiguration readInfoFile(const QString &path);

    // Whether a feed address is given at all (it may still be unusable).
    bool namesReleaseFeed() const { return feedURL && !feedURL->trimmed().isEmpty(); }
    // The feed address; throws UpdateError unless it is https, or http to this computer.
    QUrl validFeedURL() const;
    // The 32 key bytes; throws UpdateError when missing or malformed.
    QByteArray validPublicKey() const;
};

// Whether the updater may fetch from this address: https anywhere, plain http only on loopback.
bool isPermittedUpdateAddress(const QUrl &url);

} // namespace brisola
