#include "RequestGate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace brisola::engine {

namespace {

constexpr int tick = 200; // ms between looks at whether the gate is stopping

// Retries on EINTR until every byte is sent; MSG_NOSIGNAL turns a write to a closed peer into an
// error return rather than SIGPIPE.
bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool tokenMatches(const std::string &expected, const std::string &given)
{
    // A length mismatch starts diff at 1, yet the loop still walks all of expected, pairing
    // missing bytes with 0; an empty expected token never matches.
    unsigned char diff = expected.size() == given.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0 && !expected.empty();
}

// Skips the request line and scans header lines up to the blank line; it returns the first header
// whose name matches case-insensitively, trimmed of spaces and tabs, or an empty string if none
// does.
std::string headerValue(const std::string &head, const std::string &lowerName)
{
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        const std::size_t start = line + 2;
        const std::size_t end = head.find("\r\n", start);
        // An empty line ends the head, so body bytes read along with it are never taken as
        // headers.
        if (end == std::string::npos || end == start)
            break;
        const std::size_t colon = head.find(':', start);
        if (colon != std::string::npos && colon < end && colon - start == lowerName.size()) {
            std::string name = head.substr(start, colon - start);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (name == lowerName) {
                std::size_t from = colon + 1, to = end;
                while (from < to && (head[from] == ' ' || head[from] == '\t'))
                    ++from;
                while (to > from && (head[to - 1] == ' ' || head[to - 1] == '\t'))
                    --to;
                return head.substr(from, to - from);
            }
        }
        line = end;
    }
    return {};
}

// A refusal (or, without a status, the end of an answer already sent) goes out whole: the sender's remaining
// bytes are read away briefly before closing, so that the reply is not lost to a reset, but never kept or
// handed on.
void refuse(int fd, const char *status, const std::string &text, std::size_t drainBytes = 1024 * 1024,
            std::chrono::milliseconds drainTime = std::chrono::milliseconds(500))
{
    // With a status, a complete reply is sent with Connection: close; without one, the function
    // only drains and half-closes.
    if (status) {
        const std::string reply =
            std::string("HTTP/1.1 ") + status +
            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
            "\r\nConnection: close\r\n\r\n" + text;
        sendAll(fd, reply.data(), reply.size());
    }
    // Draining ends at whichever comes first: drainBytes, drainTime, 100 ms without data, end of
    // stream or an error.
    char sink[16 * 1024];
    const auto until = std::chrono::steady_clock::now() + drainTime;
    for (std::size_t drained = 0; drained < drainBytes && std::chrono::steady_clock::now() < until;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            break;
        const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        drained += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
}

} // namespace

RequestGate::RequestGate(std::string token, std::string serviceSocket, GateLimits limits)
    : m_token(std::move(token)), m_serviceSocket(std::move(serviceSocket)), m_limits(limits)
{}

// stop waits for every counted connection before the listener is closed.
RequestGate::~RequestGate()
{
    stop();
    if (m_listener >= 0)
        ::close(m_listener);
}

// Listens on the loopback address only; SO_REUSEADDR lets a restart rebind a port still in
// TIME_WAIT. On failure m_listener is left at -1 and m_running stays false.
bool RequestGate::bind(int port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 128) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_running = true;
    return true;
}

void RequestGate::serve()
{
    // The 200 ms poll timeout lets the loop notice stop without waiting for a new connection.
    while (m_running) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, tick) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        {
            std::lock_guard lock(m_mutex);
            // The check and the increment happen under one lock, so the count never exceeds
            // maxConnections, and a connection accepted after stop clears the flag is closed, not
            // counted.
            if (m_connections >= m_limits.maxConnections || !m_running) {
                ::close(client);
                continue;
            }
            ++m_connections;
        }
        // The thread closes its client and decrements the count itself; because it is detached,
        // stop relies on this count and notification.
        std::thread([this, client] {
            handle(client);
            ::close(client);
            std::lock_guard lock(m_mutex);
            --m_connections;
            m_allClosed.notify_all();
        }).detach();
    }
}

void RequestGate::stop()
{
    // Clearing the flag first lets the loops in serve, readHead and pass end, so the wait below
    // can finish.
    m_running = false;
    std::unique_lock lock(m_mutex);
    m_allClosed.wait(lock, [this] { return m_connections == 0; });
}

bool RequestGate::readHead(int client, bool crowded, std::string &head)
{
    // One deadline covers the whole head; any body bytes read past the blank line stay in head and
    // are forwarded with it.
    const auto deadline =
        std::chrono::steady_clock::now() + (crowded ? m_limits.crowdedHeadTime : m_limits.headTime);
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The recv below caps the total at maxHeadBytes + 1, so a single byte over the limit
        // triggers the 431.
        if (head.size() > m_limits.maxHeadBytes) {
            refuse(client, "431 Request Header Fields Too Large", "The request's head is too large.");
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A timeout or a stop ends silently, without a reply; the caller then closes the socket.
        if (left.count() <= 0 || !m_running)
            return false;
        pollfd p{client, POLLIN, 0};
        // Waiting at most one tick means the running flag and the deadline are checked again at
        // least every 200 ms.
        if (::poll(&p, 1, int(std::min<long long>(left.count(), tick))) <= 0)
            continue;
        const ssize_t n =
            ::recv(client, buffer, std::min(sizeof buffer, m_limits.maxHeadBytes + 1 - head.size()), 0);
        if (n <= 0)
            return false;
        head.append(buffer, std::size_t(n));
    }
    return true;
}

void RequestGate::handle(int client)
{
    bool crowded = false;
    {
        std::lock_guard lock(m_mutex);
        // This is decided on arrival, e.g. with the defaults the 17th concurrent reader gets 300
        // ms instead of 3 s.
        crowded = m_waitingHeads >= m_limits.maxWaitingHeads;
        ++m_waitingHeads;
    }
    std::string head;
    const bool complete = readHead(client, crowded, head);
    {
        std::lock_guard lock(m_mutex);
        // Decremented whether or not the head is complete, so the counter includes only
        // connections still reading.
        --m_waitingHeads;
    }
    if (!complete)
        return;
    // A missing header gives an empty value, which never matches, so the request is refused with
    // 401.
    if (!tokenMatches(m_token, headerValue(head, "x-bz-token"))) {
        refuse(client, "401 Unauthorized", "This request is not authorised.");
        return;
    }
    pass(client, head);
}

void RequestGate::pass(int client, const std::string &head)
{
    // Connects to the service and sends the head already read; if creating the socket, connecting
    // or sending fails, the client gets a 503.
    const int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_serviceSocket.c_str(), sizeof address.sun_path - 1);
    if (service < 0 || ::connect(service, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        !sendAll(service, head.data(), head.size())) {
        if (service >= 0)
            ::close(service);
        refuse(client, "503 Service Unavailable", "The engine could not handle this request.");
        return;
    }
    // Bytes flow both ways until the service has answered and closed its side.
    char buffer[64 * 1024];
    // Becomes false once the client has finished sending; after that only the service is read.
    bool clientOpen = true;
    while (m_running) {
        pollfd p[2] = {{client, short(clientOpen ? POLLIN : 0), 0}, {service, POLLIN, 0}};
        if (::poll(p, 2, tick) <= 0)
            continue;
        // Service output is relayed first; end of stream or an error from the service ends the
        // relay.
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(service, buffer, sizeof buffer, 0);
            if (n <= 0 && clientOpen)
                // Answered before the body was read (a refusal from its declared length): a
                // client that reads only once it has sent everything still gets the reply.
                refuse(client, nullptr, {}, 8 * 1024 * 1024, std::chrono::seconds(2));
            if (n <= 0 || !sendAll(client, buffer, std::size_t(n)))
                break;
        }
        if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // A write half-close passes the end of the client's upload on to the service,
                // which can still reply.
                clientOpen = false;
                ::shutdown(service, SHUT_WR);
            } else if (!sendAll(service, buffer, std::size_t(n))) {
                // The service answered without reading the rest: hand on its reply, then end.
                for (ssize_t got; (got = ::recv(service, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                    if (!sendAll(client, buffer, std::size_t(got)))
                        break;
                refuse(client, nullptr, {}, 8 * 1024 * 1024, std::chrono::seconds(2));
                break;
            }
        }
    }
    ::close(service);
}

} // namespace brisola::engine
