#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace brisola {

// Answer of the Google token endpoint.
struct GoogleToken {
    QString accessToken;
    QString idToken;
    bool operator==(const GoogleToken &) const = default;
};

// Answer of the identity service's sign-in endpoint.
struct FirebaseAuthResult {
    QString localId;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    QString idToken;
    std::optional<QString> expiresIn;
    std::optional<QString> refreshToken;
    bool operator==(const FirebaseAuthResult &) const = default;
};

// Answer of the identity service's token endpoint.
struct FirebaseTokenRefresh {
    QString idToken;
    std::optional<QString> refreshToken;
    std::optional<QString> expiresIn;
    bool operator==(const FirebaseTokenRefresh &) const = default;
};

// The wire forms of the browser sign-in: PKCE values, request bodies, answers and error texts.
namespace signin {

// Base64 of the bytes with "-" for "+", "_" for "/" and no padding.
QString base64URL(const QByteArray &bytes);
// 32 random bytes in base64URL (43 characters); throws AuthFlowError::randomFailed.
QString randomVerifier();
// base64URL of the SHA-256 of the verifier's UTF-8 bytes.
QString codeChallenge(const QString &verifier);

// The "exp" of a JWT's payload; none for anything but three parts, strict base64 and a numeric "exp".
std::optional<QDateTime> tokenExpiration(const QString &jwt);
// A lifetime in seconds, only when the whole text is a finite number of at least 0.
std::optional<double> lifetimeSeconds(const std::optional<QString> &text);

// Percent-encodes everything but A-Z a-z 0-9 - . _ ~ of the UTF-8 text.
QByteArray formEncode(const QString &text);
QByteArray formBody(const std::vector<std::pair<QString, QString>> &pairs);

// The authorization address: the six items of the flow, then the state.
QUrl authorizationUrl(const QUrl &endpoint, const QString &clientId, const QString &redirectUri,
                      const QString &challenge, const QString &state);
// The value of the first "code" item of the callback; none when it is missing or empty.
std::optional<QString> firstCode(const QUrl &callback);

// The JSON body of the identity service's sign-in with a Google ID token.
QByteArray signInWithIdpBody(const QString &googleIdToken);

// An error body as text: the UTF-8 text, else "No details".
QString errorBodyText(const QByteArray &body);
// The user text of an identity-service error body.
QString firebaseErrorMessage(const QByteArray &body);

// Decoders of the three answers; throw AuthFlowError::decoding naming the key and the fault.
GoogleToken decodeGoogleToken(const QByteArray &body);
FirebaseAuthResult decodeFirebaseAuthResult(const QByteArray &body);
FirebaseTokenRefresh decodeFirebaseTokenRefresh(const QByteArray &body);

} // namespace signin
} // namespace brisola
