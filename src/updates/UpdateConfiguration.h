#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

class ResourceLocator;

// Where the updater looks for releases and whose signature it trusts, as the build's information
// file says; only the environment of a development run may point it elsewhere.
struct UpdateConfiguration {
    std::optional<QString> feedURL;      // "BZFeedURL"
    std::optional<QString> publicKey;    // "BZPublicEDKey", base64 of the 32-byte Ed25519 key
    std::optional<QString> downloadPage; // "BZDownloadURL"

    // The information file (Info.json among the resources). A non-empty BRISOLA_UPDATE_FEED_URL or
    // BRISOLA_UPDATE_PUBLIC_KEY in the environment replaces the feed or the key (scripts/run's local
    // feed); an empty one is no override. Of the settings only "BZDownloadURL" counts: the user's
    // settings file can neither turn the gate off nor change whose signature is trusted.
    static UpdateConfiguration load(const ResourceLocator &resources, const QSettings &settings,
                                    const QProcessEnvironment &environment);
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
