#include "IdentityStandin.h"

#include <httplib.h>
#include <sodium.h>

#include <cctype>
#include <cstdio>

namespace brisola::standin {

namespace {

using Json = nlohmann::json;

// Base64url of random bytes without padding: 8 bytes give 11 characters, 24 give 32, 32 give 43.
std::string randomText(size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return base64Url(raw);
}

// Turns %XX into its byte only when two hex digits follow; a bare or broken % is kept as is. With
// plusIsBlank (form bodies), "a%20b+c" becomes "a b c"; without it the + stays.
std::string percentDecode(const std::string &text, bool plusIsBlank)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps letters, digits and -._~ and writes every other byte as %XX in upper case, so a space
// becomes %20. Base64url codes pass through unchanged.
std::string percentEncode(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Items in the order they came, duplicates kept.
std::vector<std::pair<std::string, std::string>> parseItems(const std::string &text, bool plusIsBlank)
{
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            items.emplace_back(percentDecode(item, plusIsBlank), std::string());
        else
            items.emplace_back(percentDecode(item.substr(0, equals), plusIsBlank),
                               percentDecode(item.substr(equals + 1), plusIsBlank));
        start = end + 1;
    }
    return items;
}

// The first match wins. nullopt means the key is absent, which stays distinct from an empty value.
std::optional<std::string> item(const std::vector<std::pair<std::string, std::string>> &items,
                                const std::string &key)
{
    for (const auto &[k, v] : items) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// Takes the raw query from the target rather than parsed parameters, so order and duplicates
// survive and parseItems does the decoding.
std::string queryOf(const httplib::Request &request)
{
    const size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

bool isLoopbackRedirect(const std::string &uri)
{
    for (const char *prefix : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
        const std::string p = prefix;
        if (uri.rfind(p, 0) != 0)
            continue;
        const std::string rest = uri.substr(p.size());
        const size_t slash = rest.find('/');
        if (slash == 0 || slash == std::string::npos)
            return false;
        for (size_t i = 0; i < slash; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(rest[i])))
                return false;
        }
        return rest.substr(slash) == "/oauthredirect";
    }
    return false;
}

void sendJson(httplib::Response &response, int status, const Json &json)
{
    response.status = status;
    response.set_content(json.dump(), "application/json; charset=utf-8");
}

// The identity service's error form.
void sendServiceError(httplib::Response &response, const std::string &message)
{
    sendJson(response, 400, {{"error", {{"code", 400}, {"message", message}}}});
}

// Google's OAuth error form.
void sendOAuthError(httplib::Response &response, const std::string &error, const std::string &description)
{
    sendJson(response, 400, {{"error", error}, {"error_description", description}});
}

const char *photo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">
<rect width="96" height="96" rx="48" fill="#2f6f73"/><circle cx="48" cy="38" r="18" fill="#f4efe6"/>
<path d="M16 84c6-18 20-26 32-26s26 8 32 26" fill="#f4efe6"/></svg>)";

} // namespace

// ENCODED_LEN counts the terminating NUL that sodium writes, so the resize drops it. A 32-byte
// digest yields 43 characters.
std::string base64Url(const std::string &bytes)
{
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), variant);
    text.resize(text.size() - 1);
    return text;
}

// Base64url of the SHA-256 of the verifier: always 43 characters, the form the authorize handler
// demands of code_challenge.
std::string s256(const std::string &verifier)
{
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()),
                       reinterpret_cast<const unsigned char *>(verifier.data()), verifier.size());
    return base64Url(digest);
}

// sodium_init must succeed before randombytes_buf is used. Routes are registered here, so they
// exist before start binds.
IdentityStandin::IdentityStandin(Settings settings)
    : m_settings(std::move(settings)), m_server(std::make_unique<httplib::Server>())
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    // One request per connection: stopping never waits on an idle keep-alive connection.
    m_server->set_keep_alive_max_count(1);
    route();
}

IdentityStandin::~IdentityStandin()
{
    stop();
}

// Calling again while bound returns the same port. Port 0 lets the system pick one; a failed bind
// yields 0 or a negative value, normalized to 0.
int IdentityStandin::start(int port)
{
    if (m_port != 0)
        return m_port;
    if (port == 0)
        m_port = m_server->bind_to_any_port("127.0.0.1");
    else
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : 0;
    if (m_port <= 0) {
        m_port = 0;
        return 0;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that runs: wait for it, so an early stop is never lost.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// The destructor calls this, so the listening thread is joined before m_server is destroyed.
void IdentityStandin::stop()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Before start or after a failed one, m_port is 0 and so is the URL's port.
std::string IdentityStandin::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// CLIENT_SECRET appears only when one is set, the same condition under which the token endpoint
// checks it.
Json IdentityStandin::configuration() const
{
    Json json = {{"CLIENT_ID", m_settings.clientId},
                 {"API_KEY", m_settings.apiKey},
                 {"AUTHORIZATION_ENDPOINT", baseUrl() + "/o/oauth2/v2/auth"},
                 {"TOKEN_ENDPOINT", baseUrl() + "/token"},
                 {"SIGN_IN_ENDPOINT", baseUrl() + "/v1/accounts:signInWithIdp"},
                 {"TOKEN_REFRESH_ENDPOINT", baseUrl() + "/v1/token"}};
    if (!m_settings.clientSecret.empty())
        json["CLIENT_SECRET"] = m_settings.clientSecret;
    return json;
}

// Replaces any earlier script for the endpoint. A script is not used up: scriptFor copies it, so
// it applies to every later request until clearScripts.
void IdentityStandin::script(Endpoint endpoint, Script script)
{
    std::lock_guard lock(m_mutex);
    m_scripts[endpoint] = std::move(script);
}

void IdentityStandin::clearScripts()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
}

std::vector<std::pair<std::string, std::string>> IdentityStandin::lastAuthorizationQuery() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAuthorizationQuery;
}

// Counts requests that reached an endpoint's handler, raised before any scripted delay.
// answeredCount rises only after the reply is written, so the difference shows requests still in
// flight.
int IdentityStandin::requestCount(Endpoint endpoint) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(endpoint);
    return found == m_counts.end() ? 0 : found->second;
}

int IdentityStandin::answeredCount(Endpoint endpoint) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_answered.find(endpoint);
    return found == m_answered.end() ? 0 : found->second;
}

std::vector<std::string> IdentityStandin::issuedRefreshTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_refreshTokens;
}

std::string IdentityStandin::lastSignInBody() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSignInBody;
}

std::string IdentityStandin::lastTokenBody() const
{
    std::lock_guard lock(m_mutex);
    return m_lastTokenBody;
}

// Counts the request even when no script is set. Sleeps outside the lock so a delayed endpoint
// does not block other requests or the getters.
std::optional<Script> IdentityStandin::scriptFor(Endpoint endpoint)
{
    std::optional<Script> script;
    {
        std::lock_guard lock(m_mutex);
        ++m_counts[endpoint];
        const auto found = m_scripts.find(endpoint);
        if (found != m_scripts.end())
            script = found->second;
    }
    if (script && script->delay.count() > 0)
        std::this_thread::sleep_for(script->delay);
    return script;
}

// Builds an unsigned token (alg none) whose third part is base64url of a fixed word. The random
// nonce keeps two tokens from the same second distinct, which matters since m_googleIdTokens is
// keyed by the whole token. A scripted exp of null drops the claim; any other value replaces now +
// lifetimeSeconds.
std::string IdentityStandin::idToken(const std::optional<Script> &script, long lifetimeSeconds)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    Json payload = {{"iss", baseUrl()},
                    {"aud", m_settings.clientId},
                    {"sub", m_settings.account.localId},
                    {"email", m_settings.account.email},
                    {"iat", now},
                    {"exp", now + lifetimeSeconds},
                    {"nonce", randomText(8)}};
    if (script && script->exp) {
        if (script->exp->is_null())
            payload.erase("exp");
        else
            payload["exp"] = *script->exp;
    }
    const Json header = {{"alg", "none"}, {"typ", "JWT"}};
    return base64Url(header.dump()) + "." + base64Url(payload.dump()) + "." + base64Url("standin");
}

void IdentityStandin::route()
{
    // Called once the answer has been written.
    m_server->set_logger([this](const httplib::Request &request, const httplib::Response &) {
        // Maps a path to its endpoint so only the four endpoint paths are counted as answered,
        // keyed by path alone.
        static const std::map<std::string, Endpoint> endpoints{
            {"/o/oauth2/v2/auth", Endpoint::Authorize},
            {"/token", Endpoint::Token},
            {"/v1/accounts:signInWithIdp", Endpoint::SignIn},
            {"/v1/token", Endpoint::Refresh}};
        const auto found = endpoints.find(request.path);
        if (found != endpoints.end()) {
            std::lock_guard lock(m_mutex);
            ++m_answered[found->second];
        }
    });
    // One handler per method: the identity paths hold a colon, which pattern routes would misread.
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        if (request.path == "/photo.svg") {
            response.set_content(photo, "image/svg+xml");
            return;
        }
        if (request.path != "/o/oauth2/v2/auth") {
            response.status = 404;
            response.set_content("Not found.", "text/plain");
            return;
        }
        // The query is recorded even when a script refuses, so a test can inspect what the client
        // sent.
        const auto script = scriptFor(Endpoint::Authorize);
        const auto items = parseItems(queryOf(request), false);
        {
            std::lock_guard lock(m_mutex);
            m_lastAuthorizationQuery = items;
        }
        // A status alone refuses with the default text, and a body alone uses status 400. A script
        // holding only a delay, exp or omit falls through to the normal checks.
        if (script && (script->status || script->body)) {
            response.status = script->status.value_or(400);
            response.set_content(script->body.value_or("Sign-in refused."), "text/plain");
            return;
        }
        auto refuse = [&](const std::string &why) {
            response.status = 400;
            response.set_content("Sign-in refused: " + why, "text/plain");
        };
        const auto redirect = item(items, "redirect_uri");
        const auto challenge = item(items, "code_challenge");
        const auto state = item(items, "state");
        // item returns an optional, so a missing client_id compares unequal and is refused like a
        // wrong one.
        if (item(items, "client_id") != m_settings.clientId)
            return refuse("unknown client_id");
        if (!redirect || !isLoopbackRedirect(*redirect))
            return refuse("redirect_uri is not a loopback address");
        if (item(items, "response_type") != std::string("code"))
            return refuse("response_type must be code");
        if (item(items, "scope") != std::string("openid email profile"))
            return refuse("scope must be openid email profile");
        if (item(items, "code_challenge_method") != std::string("S256"))
            return refuse("code_challenge_method must be S256");
        // 43 characters with none of + / = is the unpadded base64url of a 32-byte digest.
        if (!challenge || challenge->size() != 43 || challenge->find_first_of("+/=") != std::string::npos)
            return refuse("code_challenge is not an S256 challenge");
        if (!state || state->empty())
            return refuse("state is missing");
        // The 32-character code is stored with its challenge and redirect, which the token
        // exchange must match.
        const std::string code = randomText(24);
        {
            std::lock_guard lock(m_mutex);
            m_codes[code] = Grant{*challenge, *redirect};
        }
        response.status = 302;
        response.set_header("Location",
                            *redirect + "?code=" + percentEncode(code) + "&state=" + percentEncode(*state));
    });

    m_server->Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
        const auto queryItems = parseItems(queryOf(request), false);
        if (request.path == "/token") {
            const auto script = scriptFor(Endpoint::Token);
            {
                std::lock_guard lock(m_mutex);
                m_lastTokenBody = request.body;
            }
            // Form bodies decode + as a blank, unlike queries.
            const auto form = parseItems(request.body, true);
            const auto code = item(form, "code").value_or("");
            std::optional<Grant> grant;
            {
                std::lock_guard lock(m_mutex);
                const auto found = m_codes.find(code);
                if (found != m_codes.end()) {
                    grant = found->second;
                    // The code is taken out before the script and checks run, so any request
                    // naming it uses it up, even one that then fails.
                    m_codes.erase(found); // a code is good once
                }
            }
            // A scripted body answers before any validation.
            if (script && script->body) {
                response.status = script->status.value_or(200);
                response.set_content(*script->body, "application/json");
                return;
            }
            if (item(form, "client_id") != m_settings.clientId)
                return sendOAuthError(response, "invalid_client", "The OAuth client was not found.");
            if (!m_settings.clientSecret.empty() && item(form, "client_secret") != m_settings.clientSecret)
                return sendOAuthError(response, "invalid_client", "Unauthorized");
            if (item(form, "grant_type") != std::string("authorization_code"))
                return sendOAuthError(response, "unsupported_grant_type", "Invalid grant_type");
            if (!grant)
                return sendOAuthError(response, "invalid_grant", "Malformed auth code.");
            if (item(form, "redirect_uri") != grant->redirectUri)
                return sendOAuthError(response, "redirect_uri_mismatch", "Bad Request");
            // A missing verifier is hashed as empty text and compared to the stored challenge.
            if (s256(item(form, "code_verifier").value_or("")) != grant->challenge)
                return sendOAuthError(response, "invalid_grant", "Invalid code verifier.");
            // A scripted status applies only after every check has passed, turning a valid
            // exchange into a failure with that status.
            if (script && script->status) {
                sendOAuthError(response, "invalid_request", "Scripted failure.");
                response.status = *script->status;
                return;
            }
            // Recorded so signInWithIdp accepts only id tokens issued here. These tokens never
            // take a script, so they always carry exp.
            const std::string googleIdToken = idToken(std::nullopt, 3600);
            {
                std::lock_guard lock(m_mutex);
                m_googleIdTokens[googleIdToken] = true;
            }
            Json answer = {{"access_token", "ya29." + randomText(24)},
                           {"expires_in", 3599},
                           {"id_token", googleIdToken},
                           {"scope", "openid email profile"},
                           {"token_type", "Bearer"}};
            // omit removes fields after the answer is built, so the client sees a reply missing
            // them.
            if (script)
                for (const auto &field : script->omit)
                    answer.erase(field);
            return sendJson(response, 200, answer);
        }

        if (request.path == "/v1/accounts:signInWithIdp") {
            const auto script = scriptFor(Endpoint::SignIn);
            {
                std::lock_guard lock(m_mutex);
                m_lastSignInBody = request.body;
            }
            if (script && script->body) {
                response.status = script->status.value_or(200);
                response.set_content(*script->body, "application/json");
                return;
            }
            if (item(queryItems, "key") != m_settings.apiKey)
                return sendServiceError(response, "API key not valid. Please pass a valid API key.");
            // Parsing without exceptions marks bad JSON as discarded rather than throwing.
            const Json body = Json::parse(request.body, nullptr, false);
            // returnSecureToken must be the boolean true. A missing field defaults to false and
            // fails, and so does any other value, such as a string.
            if (body.is_discarded() || !body.is_object() || !body.contains("postBody") ||
                !body["postBody"].is_string() || !body.contains("requestUri") ||
                body.value("returnSecureToken", false) != true)
                return sendServiceError(response, "INVALID_REQUEST_URI");
            // postBody is query-style text; + is not decoded as a blank here.
            const auto post = parseItems(body["postBody"].get<std::string>(), false);
            const auto token = item(post, "id_token").value_or("");
            bool known = false;
            {
                std::lock_guard lock(m_mutex);
                known = m_googleIdTokens.count(token) > 0;
            }
            if (item(post, "providerId") != std::string("google.com") || !known)
                return sendServiceError(response, "INVALID_IDP_RESPONSE : the id_token is not one of ours");
            if (script && script->status) {
                sendServiceError(response, "Scripted failure.");
                response.status = *script->status;
                return;
            }
            // Every issued refresh token is kept, so the refresh endpoint accepts any of them, not
            // only the latest.
            const std::string refreshToken = "AMf-" + randomText(32);
            {
                std::lock_guard lock(m_mutex);
                m_refreshTokens.push_back(refreshToken);
            }
            Json answer = {
                {"kind", "identitytoolkit#VerifyAssertionResponse"},
                {"federatedId", "https://accounts.google.com/" + m_settings.account.localId},
                {"providerId", "google.com"},
                {"localId", m_settings.account.localId},
                {"email", m_settings.account.email},
                {"emailVerified", true},
                {"displayName", m_settings.account.displayName},
                {"photoUrl", baseUrl() + "/photo.svg"},
                {"idToken", idToken(script, 3600)},
                {"expiresIn", script && script->expiresIn ? *script->expiresIn : std::string("3600")},
                {"refreshToken", refreshToken}};
            if (script)
                for (const auto &field : script->omit)
                    answer.erase(field);
            return sendJson(response, 200, answer);
        }

        // Here the scripted body is checked before the API key, as in sign-in, and the answer
        // returns the same refresh token it was given.
        if (request.path == "/v1/token") {
            const auto script = scriptFor(Endpoint::Refresh);
            if (script && script->body) {
                response.status = script->status.value_or(200);
                response.set_content(*script->body, "application/json");
                return;
            }
            if (item(queryItems, "key") != m_settings.apiKey)
                return sendServiceError(response, "API key not valid. Please pass a valid API key.");
            const auto form = parseItems(request.body, true);
            const auto refreshToken = item(form, "refresh_token").value_or("");
            bool known = false;
            {
                std::lock_guard lock(m_mutex);
                known = std::find(m_refreshTokens.begin(), m_refreshTokens.end(), refreshToken) !=
                        m_refreshTokens.end();
            }
            if (item(form, "grant_type") != std::string("refresh_token") || !known)
                return sendServiceError(response, "INVALID_REFRESH_TOKEN");
            if (script && script->status) {
                sendServiceError(response, "Scripted failure.");
                response.status = *script->status;
                return;
            }
            Json answer = {
                {"access_token", "standin-access"},
                {"expires_in", script && script->expiresIn ? *script->expiresIn : std::string("3600")},
                {"token_type", "Bearer"},
                {"refresh_token", refreshToken},
                {"id_token", idToken(script, 3600)},
                {"user_id", m_settings.account.localId}};
            if (script)
                for (const auto &field : script->omit)
                    answer.erase(field);
            return sendJson(response, 200, answer);
        }

        // Any other POST path ends here.
        response.status = 404;
        response.set_content("Not found.", "text/plain");
    });
}

} // namespace brisola::standin
