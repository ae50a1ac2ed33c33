/*
 * Builds and reads the wire forms of the browser sign-in. A random verifier becomes an S256
 * challenge that authorizationUrl puts in the address, and firstCode takes the code back from the
 * callback. signInWithIdpBody wraps the Google ID token for the identity service. The three
 * decoders share parseObject, requiredText and optionalText, so every malformed answer throws
 * AuthFlowError::decoding. firebaseErrorMessage and errorBodyText turn failed answers into user
 * text. libsodium is set up lazily, once, before the first random bytes are drawn.
 */
#include "account/SignInProtocol.h"

#include "account/AuthError.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cmath>

namespace brisola::signin {

namespace {

using Json = nlohmann::json;

bool sodiumReady()
{
    // A function-local static runs sodium_init once per process. Both 0 and 1 (already set up)
    // count as ready; only -1 fails.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless means each call decodes on its own, and hasError then reports any invalid UTF-8
    // sequence in these bytes as a failure.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Json parseObject(const QByteArray &body)
{
    // With exceptions off, malformed JSON yields a discarded value instead of throwing. That lets
    // bad JSON and a non-object top level each become a decoding error with its own message.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded())
        throw AuthFlowError::decoding(QStringLiteral("the answer is not JSON"));
    if (!json.is_object())
        throw AuthFlowError::decoding(QStringLiteral("the answer is not a JSON object"));
    return json;
}

QString requiredText(const Json &object, const char *key)
{
    // A missing key and a non-string value give different messages, e.g. "access_token: missing"
    // against "access_token: not text".
    const auto found = object.find(key);
    if (found == object.end())
        throw AuthFlowError::decoding(QStringLiteral("%1: missing").arg(QLatin1String(key)));
    if (!found->is_string())
        throw AuthFlowError::decoding(QStringLiteral("%1: not text").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // A JSON null counts as absent, like a missing key. Any other non-string value still throws.
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw AuthFlowError::decoding(QStringLiteral("%1: not text").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

QString base64URL(const QByteArray &bytes)
{
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes a byte for the terminating NUL. 32 bytes give 43 characters plus
    // 1, a 44-byte buffer.
    QByteArray text(int(sodium_base64_ENCODED_LEN(size_t(bytes.size()), variant)), Qt::Uninitialized);
    sodium_bin2base64(text.data(), size_t(text.size()),
                      reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
                      variant);
    // fromLatin1 on a bare pointer reads up to that NUL, so the result holds only the 43 encoded
    // characters.
    return QString::fromLatin1(text.constData()); // the encoder ends the text with a NUL
}

QString randomVerifier()
{
    // Random bytes are only drawn once libsodium has started; a failed start becomes randomFailed.
    if (!sodiumReady())
        throw AuthFlowError::randomFailed();
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return base64URL(bytes);
}

// This is the S256 transform named by code_challenge_method in authorizationUrl. The verifier's
// UTF-8 bytes are hashed to 32 bytes, which encode to 43 characters.
QString codeChallenge(const QString &verifier)
{
    const QByteArray input = verifier.toUtf8();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()),
                       reinterpret_cast<const unsigned char *>(input.constData()), quint64(input.size()));
    return base64URL(digest);
}

std::optional<QDateTime> tokenExpiration(const QString &jwt)
{
    // KeepEmptyParts means "a..c" still counts as three parts, while "a.b" or a four-part string
    // gives none.
    const QStringList parts = jwt.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    QString payload = parts[1];
    // The URL alphabet is mapped back to standard base64 and padded to a multiple of 4. A
    // 10-character payload gets two "=" to reach 12.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    // Strict decoding fails on any character outside the alphabet rather than skipping it.
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const Json json = Json::parse(decoded.decoded.constBegin(), decoded.decoded.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto exp = json.find("exp");
    if (exp == json.end() || !exp->is_number())
        return std::nullopt;
    // "exp" may be fractional. It is rounded to milliseconds, so 1.5 becomes 1500 ms, after the
    // finite check keeps llround away from non-finite values.
    const double seconds = exp->get<double>();
    if (!std::isfinite(seconds))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

std::optional<double> lifetimeSeconds(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->trimmed() != *text)
        return std::nullopt;
    // Only plain decimal numbers: the C locale reader would also take "inf" and "nan".
    for (const QChar c : *text) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E') ||
              c == QLatin1Char('+') || c == QLatin1Char('-')))
            return std::nullopt;
    }
    bool ok = false;
    const double seconds = text->toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

QByteArray formEncode(const QString &text)
{
    // With empty exclude and include lists, only unreserved characters stay as they are. A space
    // becomes %20, never "+", so "openid email profile" becomes "openid%20email%20profile".
    return text.toUtf8().toPercentEncoding(QByteArray(), QByteArray());
}

// Pairs are joined in the order given, with duplicates kept. An empty vector gives an empty body.
QByteArray formBody(const std::vector<std::pair<QString, QString>> &pairs)
{
    QByteArray body;
    for (const auto &[key, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += formEncode(key) + '=' + formEncode(value);
    }
    return body;
}

QUrl authorizationUrl(const QUrl &endpoint, const QString &clientId, const QString &redirectUri,
                      const QString &challenge, const QString &state)
{
    QUrl url = endpoint;
    // An endpoint that already has a query is refused, because setQuery would replace that query.
    if (!url.isValid() || url.isRelative() || url.hasQuery())
        throw AuthFlowError::invalidURL();
    const QByteArray query = formBody({{QStringLiteral("client_id"), clientId},
                                       {QStringLiteral("redirect_uri"), redirectUri},
                                       {QStringLiteral("response_type"), QStringLiteral("code")},
                                       {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                                       {QStringLiteral("code_challenge"), challenge},
                                       {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                       {QStringLiteral("state"), state}});
    // Every byte of the percent-encoded query is ASCII, so the Latin-1 conversion is exact.
    // StrictMode makes a bad query invalidate the URL, which the next check catches.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        throw AuthFlowError::invalidURL();
    return url;
}

std::optional<QString> firstCode(const QUrl &callback)
{
    if (!callback.hasQuery())
        return std::nullopt;
    const QUrlQuery query(callback);
    // Items are fully decoded, and only the first "code" item counts. An empty first code gives
    // none even when a later item has a value.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("code")) {
            if (value.isEmpty())
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

QByteArray signInWithIdpBody(const QString &googleIdToken)
{
    // The form-encoded postBody is itself a string inside the JSON. The token is percent-encoded
    // there, and the provider is fixed.
    const QByteArray postBody = "id_token=" + formEncode(googleIdToken) + "&providerId=google.com";
    const Json body = {{"postBody", postBody.toStdString()},
                       {"requestUri", "http://localhost"},
                       {"returnIdpCredential", true},
                       {"returnSecureToken", true}};
    return QByteArray::fromStdString(body.dump());
}

QString errorBodyText(const QByteArray &body)
{
    return utf8Text(body).value_or(QStringLiteral("No details"));
}

QString firebaseErrorMessage(const QByteArray &body)
{
    QString message;
    // The lenient parse accepts any body. Only an object with an "error" object whose "message" is
    // a string supplies the text; anything else falls back to the raw UTF-8 body.
    const Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    const Json *text = nullptr;
    if (!json.is_discarded() && json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            const auto found = error->find("message");
            if (found != error->end() && found->is_string())
                text = &*found;
        }
    }
    message = text ? QString::fromStdString(text->get<std::string>()) : errorBodyText(body);

    // Matching is by substring, in this order, so "WEAK_PASSWORD : ..." still maps to its text.
    // Messages that match nothing are returned unchanged.
    if (message.contains(QLatin1String("OPERATION_NOT_ALLOWED")))
        return QStringLiteral("Enable Email/Password in Firebase Authentication > Sign-in method.");
    if (message.contains(QLatin1String("WEAK_PASSWORD")))
        return QStringLiteral("The password must be at least 6 characters.");
    if (message.contains(QLatin1String("EMAIL_EXISTS")))
        return QStringLiteral("That email already has an account. Use Sign in.");
    if (message.contains(QLatin1String("INVALID_LOGIN_CREDENTIALS")) ||
        message.contains(QLatin1String("INVALID_PASSWORD")) ||
        message.contains(QLatin1String("EMAIL_NOT_FOUND")))
        return QStringLiteral("Incorrect email or password.");
    return message;
}

GoogleToken decodeGoogleToken(const QByteArray &body)
{
    // Both tokens are required, so an answer lacking either throws instead of returning a partial
    // token.
    const Json json = parseObject(body);
    GoogleToken token;
    token.accessToken = requiredText(json, "access_token");
    token.idToken = requiredText(json, "id_token");
    return token;
}

FirebaseAuthResult decodeFirebaseAuthResult(const QByteArray &body)
{
    // Sign-in answers use camelCase keys, while the refresh answer below uses snake_case.
    // expiresIn stays text for lifetimeSeconds to read.
    const Json json = parseObject(body);
    FirebaseAuthResult result;
    result.localId = requiredText(json, "localId");
    result.email = optionalText(json, "email");
    result.displayName = optionalText(json, "displayName");
    result.photoUrl = optionalText(json, "photoUrl");
    result.idToken = requiredText(json, "idToken");
    result.expiresIn = optionalText(json, "expiresIn");
    result.refreshToken = optionalText(json, "refreshToken");
    return result;
}

FirebaseTokenRefresh decodeFirebaseTokenRefresh(const QByteArray &body)
{
    const Json json = parseObject(body);
    FirebaseTokenRefresh refresh;
    refresh.idToken = requiredText(json, "id_token");
    refresh.refreshToken = optionalText(json, "refresh_token");
    refresh.expiresIn = optionalText(json, "expires_in");
    return refresh;
}

} // namespace brisola::signin
