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
    bool isConfigured() const { return m_options.has_value(); }

    // The options of a JSON file with "CLIENT_ID", "API_KEY", optional "CLIENT_SECRET" and the four
    // endpoint addresses. A missing, unreadable or malformed file, or an endpoint that is not https
    // (plain http only to this machine), gives none.
    static std::optional<IdentityOptions> optionsFromFile(const QString &path);
    // Why optionsFromFile refuses the file, for the start-up log; empty when it is accepted.
    static QString problemWithFile(const QString &path);

    void configure(const IdentityOptions &options) { m_options = options; }
    std::optional<IdentityOptions> options() const { return m_options; }

    // The file named by BRISOLA_IDENTITY_CONFIG, else "identity.json" among the resources; empty
    // when there is none.
    static QString locateFile();

    // Whether an endpoint may be used: https, or plain http to 127.0.0.1, ::1 or localhost.
    static bool isAcceptableEndpoint(const QUrl &url);

private:
    std::optional<IdentityOptions> m_options;
};

} // namespace brisola
