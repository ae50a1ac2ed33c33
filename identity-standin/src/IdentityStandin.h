#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace brisola::standin {

// The four endpoints of a browser sign-in, as a local stand-in speaks them.
enum class Endpoint { Authorize, Token, SignIn, Refresh };

// A scripted answer for one endpoint, in place of the normal one. Unset parts keep their normal value.
struct Script {
    std::optional<int> status;
    // The whole body as it is sent: JSON, other text, bytes that are not UTF-8, or empty.
    std::optional<std::string> body;
    // Fields left out of the normal JSON answer.
    std::vector<std::string> omit;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // The "exp" put into the ID tokens issued by this answer (a number, text, ...), or none at all
    // when it holds JSON null.
    std::optional<nlohmann::json> exp;
    // Replaces the lifetime text ("expiresIn" / "expires_in").
    std::optional<std::string> expiresIn;
};

struct Account {
    std::string localId = "standin-user-1";
    std::string email = "alex@example.com";
    std::string displayName = "Alex Standin";
};

struct Settings {
    std::string clientId = "standin-client.apps.example";
    std::string apiKey = "standin-api-key";
    // When set, the code exchange must carry it.
    std::string clientSecret;
    Account account;
};

// A local identity service for tests and development runs: the Google authorization and token
// endpoints and the identity service's sign-in and token endpoints, on 127.0.0.1 only. It checks
// every request as the real services would for this client (client id, loopback redirect, PKCE
// S256, state, API key) and answers with its own tokens.
class IdentityStandin {
public:
    explicit IdentityStandin(Settings settings = {});
    ~IdentityStandin();
    IdentityStandin(const IdentityStandin &) = delete;
    IdentityStandin &operator=(const IdentityStandin &) = delete;

    // Listens on 127.0.0.1 at the given port (0: the system's choice); returns the port, or 0.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string baseUrl() const;

    // The identity configuration that points the application at this stand-in.
    nlohmann::json configuration() const;

    void script(Endpoint endpoint, Script script);
    void clearScripts();

    // What the stand-in saw, for tests.
    std::vector<std::pair<std::string, std::string>> lastAuthorizationQuery() const;
    int requestCount(Endpoint endpoint) const;
    // Requests whose answer has been sent.
    int answeredCount(Endpoint endpoint) const;
    std::vector<std::string> issuedRefreshTokens() const;
    std::string lastSignInBody() const;
    std::string lastTokenBody() const;

private:
    struct Grant {
        std::string challenge;
        std::string redirectUri;
    };
    void route();
    std::optional<Script> scriptFor(Endpoint endpoint);
    std::string idToken(const std::optional<Script> &script, long lifetimeSeconds);

    Settings m_settings;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::map<Endpoint, Script> m_scripts;
    std::map<Endpoint, int> m_counts;
    std::map<Endpoint, int> m_answered;
    std::map<std::string, Grant> m_codes;
    std::map<std::string, bool> m_googleIdTokens;
    std::vector<std::string> m_refreshTokens;
    std::vector<std::pair<std::string, std::string>> m_lastAuthorizationQuery;
    std::string m_lastSignInBody;
    std::string m_lastTokenBody;
};

// base64url without padding, and its SHA-256 form for PKCE.
std::string base64Url(const std::string &bytes);
std::string s256(const std::string &verifier);

} // namespace brisola::standin
