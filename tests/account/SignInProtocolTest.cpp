/*
 * Tests the pure sign-in helpers one function at a time, with no network or event loop. Most tests
 * are tables of input and expected output, run in a loop with SCOPED_TRACE so a failure names its
 * row. The `jwt` helper builds tokens that differ only in their payload, so expiry parsing can be
 * checked apart from header and signature. Together the tests pin down exact text: URL-safe
 * base64, form encoding, parameter order in the authorization address, and the wording of error
 * and status lines.
 */
#include "account/SignInProtocol.h"
#include "account/AuthError.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <cmath>

using namespace brisola;

// Padding is never written ("f" gives "Zg", not "Zg=="), and empty input gives empty text. The
// last two rows check that '-' and '_' appear where standard base64 would use '+' and '/'.
TEST(SignInProtocol, base64URLMatchesTheStandardPairs)
{
    struct Row {
        QByteArray bytes;
        const char *text;
    };
    const Row rows[] = {{"", ""},
                        {"f", "Zg"},
                        {"fo", "Zm8"},
                        {"foo", "Zm9v"},
                        {QByteArray::fromHex("fbff"), "-_8"},
                        {QByteArray::fromHex("fbefbe"), "----"}};
    for (const Row &row : rows)
        EXPECT_EQ(signin::base64URL(row.bytes), QString::fromLatin1(row.text));
}

// S256 makes the challenge the URL-safe base64 of the verifier's SHA-256 digest, so a fixed
// verifier must always give this exact challenge.
TEST(SignInProtocol, challengeOfThePublishedVerifier)
{
    // The example pair of the PKCE standard.
    EXPECT_EQ(signin::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

// 43 is the unpadded base64url length of 32 bytes, which is also the size of a SHA-256 digest, so
// the challenge must match the verifiers' length.
TEST(SignInProtocol, verifiersAre43UrlSafeCharactersAndDiffer)
{
    const QString a = signin::randomVerifier();
    const QString b = signin::randomVerifier();
    for (const QString &text : {a, b, signin::codeChallenge(a)}) {
        EXPECT_EQ(text.size(), 43);
        EXPECT_FALSE(text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('/')) ||
                     text.contains(QLatin1Char('=')));
    }
    // Two fresh verifiers that are equal would point to a fixed or unseeded source; a real
    // collision is negligibly likely.
    EXPECT_NE(a, b);
}

namespace {

// Only the middle part varies. The literal "sig" is not a real signature, so the numeric-exp row
// shows that the expiry is read without checking the signature.
QString jwt(const QByteArray &payload)
{
    return QStringLiteral("e30.") + signin::base64URL(payload) + QStringLiteral(".sig");
}

} // namespace

TEST(SignInProtocol, readsTheExpiryOfAJwt)
{
    struct Row {
        const char *name;
        QString token;
        std::optional<qint64> seconds;
    };
    // The token must have exactly three dot-separated parts, a base64url payload that is a JSON
    // object, and a numeric "exp". A numeric string such as "1700000000" in quotes is rejected,
    // not converted.
    const Row rows[] = {
        {"numeric exp", jwt(R"({"exp":1700000000})"), 1700000000},
        {"exp as text", jwt(R"({"exp":"1700000000"})"), std::nullopt},
        {"no exp", jwt(R"({"sub":"x"})"), std::nullopt},
        {"four parts", jwt(R"({"exp":1700000000})") + QStringLiteral(".x"), std::nullopt},
        {"two parts", QStringLiteral("a.") + signin::base64URL(R"({"exp":1})"), std::nullopt},
        {"payload not base64", QStringLiteral("a.*!*.b"), std::nullopt},
        {"payload not an object", jwt("[1]"), std::nullopt},
        {"payload not JSON", jwt("exp"), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto expiry = signin::tokenExpiration(row.token);
        // ASSERT rather than EXPECT, so a row whose presence disagrees stops the test before
        // `*row.seconds` is compared with a missing expiry.
        ASSERT_EQ(expiry.has_value(), row.seconds.has_value());
        if (row.seconds) {
            EXPECT_EQ(expiry->toSecsSinceEpoch(), *row.seconds);
        }
    }
}

TEST(SignInProtocol, takesALifetimeOnlyFromAWholeFiniteNumber)
{
    struct Row {
        std::optional<QString> text;
        std::optional<double> seconds;
    };
    // Only plain non-negative decimals pass, fractions included (90.5). Surrounding spaces, nan,
    // inf, negatives, hex, empty text and absent text all give nullopt. "1e999" overflows a double
    // to infinity and is rejected along with "inf".
    const Row rows[] = {{QStringLiteral("3600"), 3600.0},        {QStringLiteral("0"), 0.0},
                        {QStringLiteral("90.5"), 90.5},          {QStringLiteral(" 3600"), std::nullopt},
                        {QStringLiteral("3600 "), std::nullopt}, {QStringLiteral("nan"), std::nullopt},
                        {QStringLiteral("inf"), std::nullopt},   {QStringLiteral("-5"), std::nullopt},
                        {QStringLiteral("1e999"), std::nullopt}, {QStringLiteral(""), std::nullopt},
                        {QStringLiteral("0x10"), std::nullopt},  {std::nullopt, std::nullopt}};
    for (const Row &row : rows) {
        // An absent row is traced as "<absent>", because SCOPED_TRACE needs a string.
        SCOPED_TRACE(row.text.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(signin::lifetimeSeconds(row.text), row.seconds);
    }
}

TEST(SignInProtocol, encodesFormValuesWithTheUnreservedSetOnly)
{
    // Only A-Z, a-z, 0-9 and "-._~" pass unchanged. A space becomes %20 rather than '+', and
    // non-ASCII text is encoded as its UTF-8 bytes, so é becomes %C3%A9.
    EXPECT_EQ(signin::formEncode(QStringLiteral("a+b&c=d /é")), QByteArray("a%2Bb%26c%3Dd%20%2F%C3%A9"));
    EXPECT_EQ(signin::formEncode(QStringLiteral("AZaz09-._~")), QByteArray("AZaz09-._~"));
    // Pairs are joined with '&' in the given order, and an empty value still writes its '='
    // ("b=").
    EXPECT_EQ(
        signin::formBody({{QStringLiteral("k y"), QStringLiteral("v:1")}, {QStringLiteral("b"), QString()}}),
        QByteArray("k%20y=v%3A1&b="));
}

TEST(SignInProtocol, authorizationAddressCarriesTheItemsInOrderThenTheState)
{
    const QUrl url = signin::authorizationUrl(
        QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")), QStringLiteral("client 1"),
        QStringLiteral("http://127.0.0.1:4000/oauthredirect"), QStringLiteral("chal"), QStringLiteral("st"));
    // The whole encoded string is compared, so the order of the query items matters as much as
    // their values. State always comes last, and the spaces in the client id and scope appear as
    // %20.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral(
                  "https://accounts.example/o/oauth2/v2/auth?client_id=client%201"
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4000%2Foauthredirect&response_type=code"
                  "&scope=openid%20email%20profile&code_challenge=chal&code_challenge_method=S256&state=st"));
}

TEST(SignInProtocol, theFirstCodeOfTheCallbackWins)
{
    struct Row {
        const char *callback;
        std::optional<QString> code;
    };
    // Only the first "code" item counts: an empty first value gives nullopt even when a later one
    // is filled, and a bare "code" with no value gives nullopt too. The value is percent-decoded,
    // so %2B becomes '+' and not a space.
    const Row rows[] = {{"http://127.0.0.1:1/oauthredirect?code=a&code=b&state=s", QStringLiteral("a")},
                        {"http://127.0.0.1:1/oauthredirect?code=&code=b", std::nullopt},
                        {"http://127.0.0.1:1/oauthredirect?code", std::nullopt},
                        {"http://127.0.0.1:1/oauthredirect?error=access_denied", std::nullopt},
                        {"http://127.0.0.1:1/oauthredirect", std::nullopt},
                        {"http://127.0.0.1:1/oauthredirect?code=4%2F0A%2B", QStringLiteral("4/0A+")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.callback);
        EXPECT_EQ(signin::firstCode(QUrl::fromEncoded(row.callback)), row.code);
    }
}

TEST(SignInProtocol, mapsIdentityServiceErrorBodies)
{
    struct Row {
        QByteArray body;
        const char *text;
    };
    // The message is read from error.message. Known codes map to sentences even when other text
    // surrounds them ("x EMAIL_EXISTS y"), but matching is case-sensitive, so "email_exists"
    // passes through. A body that is not JSON, or whose "error" is not an object, comes back
    // whole. Invalid UTF-8 gives "No details", and an empty body gives empty text.
    const Row rows[] = {
        {R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE"}})", "INVALID_IDP_RESPONSE"},
        {R"({"error":{"message":"x EMAIL_EXISTS y"}})", "That email already has an account. Use Sign in."},
        {R"({"error":{"message":"OPERATION_NOT_ALLOWED"}})",
         "Enable Email/Password in Firebase Authentication > Sign-in method."},
        {R"({"error":{"message":"WEAK_PASSWORD : short"}})", "The password must be at least 6 characters."},
        {R"({"error":{"message":"EMAIL_NOT_FOUND"}})", "Incorrect email or password."},
        {R"({"error":{"message":"INVALID_PASSWORD"}})", "Incorrect email or password."},
        {R"({"error":{"message":"INVALID_LOGIN_CREDENTIALS"}})", "Incorrect email or password."},
        {R"({"error":{"message":"email_exists"}})", "email_exists"},
        {"upstream went away", "upstream went away"},
        {R"({"error":"flat"})", R"({"error":"flat"})"},
        {QByteArray("\xff\xfe", 2), "No details"},
        {"", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(signin::firebaseErrorMessage(row.body), QString::fromUtf8(row.text));
    }
    // errorBodyText applies the same "No details" fallback to a body that is not valid UTF-8.
    EXPECT_EQ(signin::errorBodyText(QByteArray("\xc3\x28", 2)), QStringLiteral("No details"));
}

TEST(SignInProtocol, decodingFailuresNameTheKeyAndTheFault)
{
    struct Row {
        QByteArray body;
        const char *status;
    };
    // Each fault is reported as an AuthFlowError whose line names the key and what is wrong with
    // it (missing, not text), or says whether the body failed to parse as JSON or was not an
    // object.
    const Row rows[] = {
        {R"({"id_token":"t"})", "Unreadable answer error 1: access_token: missing"},
        {R"({"access_token":1,"id_token":"t"})", "Unreadable answer error 1: access_token: not text"},
        {"<html>", "Unreadable answer error 1: the answer is not JSON"},
        {"[]", "Unreadable answer error 1: the answer is not a JSON object"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        try {
            signin::decodeGoogleToken(row.body);
            // Reached only if decoding did not throw, which counts as a failure for every row.
            ADD_FAILURE() << "decoded";
        } catch (const AuthFlowError &error) {
            EXPECT_EQ(error.text(), QString::fromUtf8(row.status));
        }
    }
    // The unknown "extra" key is ignored, and fields missing from the body come back empty rather
    // than causing an error.
    const FirebaseAuthResult result = signin::decodeFirebaseAuthResult(
        R"({"localId":"u","idToken":"t","email":"e@x","expiresIn":"3600","extra":5})");
    EXPECT_EQ(result.localId, QStringLiteral("u"));
    EXPECT_EQ(result.email, QStringLiteral("e@x"));
    EXPECT_FALSE(result.displayName);
    EXPECT_FALSE(result.refreshToken);
}

TEST(SignInProtocol, statusLinesHaveTheirDomainCodeAndText)
{
    struct Row {
        AuthFlowError error;
        const char *line;
    };
    // Each line reads "<domain> error <code>: <text>". Factories taking detail text append it
    // after the text, so an empty detail leaves a trailing ": ".
    const Row rows[] = {
        {AuthFlowError::tokenExchangeFailed(QStringLiteral("{}")),
         "Sign-in error 0: Google rejected the session exchange: {}"},
        {AuthFlowError::firebaseSignInFailed(QString()), "Sign-in error 1: Firebase rejected the login: "},
        {AuthFlowError::invalidURL(), "Sign-in error 2: Could not create the Google URL"},
        {AuthFlowError::missingCode(), "Sign-in error 3: Google returned no authorization code"},
        {AuthFlowError::randomFailed(), "Sign-in error 5: Could not create a secure session code"},
        {AuthFlowError::sessionNotStarted(), "Sign-in error 6: Could not open the Google window"},
        {AuthFlowError::cancelled(), "Browser sign-in error 1: The sign-in was cancelled."},
        {AuthFlowError::timedOut(), "Browser sign-in error 2: The sign-in timed out."},
        {AuthFlowError::network(1), "Network error 1: The server refused the connection."},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.error.text(), QString::fromUtf8(row.line));
}

TEST(SignInProtocol, identitySignInBodyCarriesTheEncodedGoogleToken)
{
    // The Google token is form-encoded inside "postBody", so '+' and '/' become %2B and %2F.
    // Checking substrings lets the JSON keys appear in any order.
    const QByteArray body = signin::signInWithIdpBody(QStringLiteral("a+b/c"));
    EXPECT_TRUE(body.contains(R"("postBody":"id_token=a%2Bb%2Fc&providerId=google.com")"));
    EXPECT_TRUE(body.contains(R"("requestUri":"http://localhost")"));
    EXPECT_TRUE(body.contains(R"("returnIdpCredential":true)"));
    EXPECT_TRUE(body.contains(R"("returnSecureToken":true)"));
}
