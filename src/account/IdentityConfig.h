#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

// The identity service settings of this installation: the Google OAuth client of the desktop
// application, the identity service's API key and the four endpoints. Nothing is compiled in.
struct IdentityOptions {
    QString clientId;
    QString apiKey;
    // Sent in the code exchange only when set (desktop-type Google clients ask for it).
    QString clientSecret;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    QUrl signInEndpoint;
    QUrl refreshEndpoint;

    bool operator==(const IdentityOptions &) const = default;
};

// Holds the configuration the start-up bootstrap installed; the sign-in store reads it at each
// sign-in and token refresh.
class IdentityConfig {
public:
    bool isConfigured() const { return options().has_value(); }

    // The options of a JSON file with "CLIENT_ID", "API_KEY", optional "CLIENT_SECRET" and the four
    // endpoint addresses. A missing, unreadable or malformed file, or an endpoint that is not https
    // (plain http only to this machine), gives none.
    static std::optional<IdentityOptions> optionsFromFile(const QString &path);
    // Why optionsFromFile refuses the file, for the start-up log; empty when it is accepted.
    static QString problemWithFile(const QString &path);
    // Why a file that is there cannot be read at all ("Permission denied", "it is not a regular
    // file"); empty when it can be read (whatever it holds) or is not there.
    static QString readFailure(const QString &path);

    void configure(const IdentityOptions &options)
    {
        m_options = options;
        m_file.clear();
        m_unavailableReason.clear();
    }
    // Takes the configuration from the file, read again at every options() call, so an edited file
    // counts from the next sign-in on. False when the file is not a configuration now.
    bool configureFromFile(const QString &path);
    std::optional<IdentityOptions> options() const;

    // Why sign-in is not set up, in a sentence for the sign-in card, when a configuration file is
    // there but cannot be read; empty otherwise (set up, or simply no file).
    QString unavailableReason() const { return m_unavailableReason; }
    void setUnavailableReason(const QString &reason) { m_unavailableReason = reason; }

    // The file named by BRISOLA_IDENTITY_CONFIG; else the user's own (userFile) when it is there;
    // else "identity.json" among the installation's resources when it is there; else empty.
    static QString locateFile();
    // $XDG_CONFIG_HOME/Brisola/identity.json (~/.config/Brisola/identity.json), there or not.
    static QString userFile();

    // Whether an endpoint may be used: https, or plain http to 127.0.0.1, ::1 or localhost.
    static bool isAcceptableEndpoint(const QUrl &url);

private:
    std::optional<IdentityOptions> m_options;
    QString m_file;
    QString m_unavailableReason;
};

} // namespace brisola
