#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace brisola::engine {

struct GateLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    std::chrono::milliseconds headTime{3000};
    // Once this many connections are still sending their heads, a newcomer gets only a moment.
    int maxWaitingHeads = 16;
    std::chrono::milliseconds crowdedHeadTime{300};
    int maxConnections = 256;
};

// The engine's port on 127.0.0.1. It reads each request's head itself, bounded in size and time,
// and refuses one without the token before anything reaches the HTTP service, which listens on a
// socket in a private folder and sees only requests that passed.
class RequestGate {
public:
    RequestGate(std::string token, std::string serviceSocket, GateLimits limits = {});
    ~RequestGate();
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    bool bind(int port);
    // Accepts connections until stop(); each is served on a thread of its own.
    void serve();
    void stop();

private:
    void handle(int client);
    bool readHead(int client, bool crowded, std::string &head);
    void pass(int client, const std::string &head);

    std::string m_token;
    std::string m_serviceSocket;
    GateLimits m_limits;
    int m_listener = -1;
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    std::condition_variable m_allClosed;
    int m_connections = 0;
    int m_waitingHeads = 0;
};

} // namespace brisola::engine
