#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brisola::test {

// A unix socket in front of a sound server's: each chunk read from one side reaches the other
// `delay` after it was read, in order, both ways, as from a remote or very busy server. With
// `heardMessages`, the server hears only the client's first messages of the native protocol and
// nothing after them, as a server that stops answering mid-way. It passes bytes only, so its
// clients must keep shared memory off. A thread of its own serves it; what it opened goes with it.
class DelayRelay {
public:
    static constexpr int kEveryMessage = std::numeric_limits<int>::max();

    DelayRelay(const QString &path, const QString &server, std::chrono::milliseconds delay,
               int heardMessages = kEveryMessage)
        : m_path(QFile::encodeName(path)), m_server(QFile::encodeName(server)), m_delay(delay),
          m_heardMessages(heardMessages)
    {
        m_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        const sockaddr_un address = addressOf(m_path);
        if (m_listening < 0 || m_wake < 0 || address.sun_family != AF_UNIX ||
            ::bind(m_listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listening, 16) != 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~DelayRelay()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        for (const int descriptor : {m_listening, m_wake})
            if (descriptor >= 0)
                ::close(descriptor);
        ::unlink(m_path.constData());
    }
    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    bool isListening() const { return m_thread.joinable(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    // One way of one connection: what was read from `from` and is not yet written to `to`.
    struct Way {
        int from;
        int to;
        std::deque<Chunk> chunks;
        std::size_t sent = 0; // of the first chunk
        bool due(Clock::time_point now) const { return !chunks.empty() && chunks.front().due <= now; }
    };
    // Where the client's messages begin: each is a 20-byte descriptor whose first field, big-endian,
    // is the length of what follows it.
    struct Messages {
        std::array<unsigned char, 20> descriptor{};
        std::size_t descriptorBytes = 0;
        uint64_t payloadLeft = 0;
        int begun = 0;
    };
    struct Connection {
        Way up;   // client to server
        Way down; // server to client
        Messages messages;
        bool open = true;
    };

    static sockaddr_un addressOf(const QByteArray &path)
    {
        sockaddr_un address{};
        if (std::size_t(path.size()) >= sizeof address.sun_path)
            return address;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        return address;
    }

    // How much of what the client said next the server hears.
    std::size_t heardPart(Messages &messages, const char *data, std::size_t size) const
    {
        std::size_t at = 0;
        while (at < size) {
            if (messages.payloadLeft == 0) {
                if (messages.descriptorBytes == 0 && ++messages.begun > m_heardMessages)
                    return at;
                const std::size_t part =
                    std::min(messages.descriptor.size() - messages.descriptorBytes, size - at);
                std::memcpy(messages.descriptor.data() + messages.descriptorBytes, data + at, part);
                messages.descriptorBytes += part;
                at += part;
                if (messages.descriptorBytes == messages.descriptor.size()) {
                    const auto *d = messages.descriptor.data();
                    messages.payloadLeft =
                        uint64_t(d[0]) << 24 | uint64_t(d[1]) << 16 | uint64_t(d[2]) << 8 | d[3];
                    messages.descriptorBytes = 0;
                }
            } else {
                const auto part = std::size_t(std::min<uint64_t>(messages.payloadLeft, size - at));
                messages.payloadLeft -= part;
                at += part;
            }
        }
        return at;
    }

    void run()
    {
        std::list<Connection> connections;
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::vector<pollfd> watched{{m_wake, POLLIN, 0}, {m_listening, POLLIN, 0}};
            int timeout = -1;
            for (Connection &connection : connections) {
                for (Way *way : {&connection.up, &connection.down}) {
                    watched.push_back({way->from, POLLIN, 0});
                    if (way->due(now)) {
                        watched.push_back({way->to, POLLOUT, 0});
                    } else if (!way->chunks.empty()) {
                        const auto wait =
                            std::chrono::ceil<std::chrono::milliseconds>(way->chunks.front().due - now);
                        timeout = timeout < 0 ? int(wait.count()) : std::min(timeout, int(wait.count()));
                    }
                }
            }
            if (::poll(watched.data(), watched.size(), timeout) < 0)
                continue;
            if (watched[0].revents != 0)
                break;
            if (watched[1].revents & POLLIN)
                accept(connections);
            for (Connection &connection : connections) {
                receive(connection, connection.up);
                receive(connection, connection.down);
                send(connection, connection.up);
                send(connection, connection.down);
            }
            connections.remove_if([](const Connection &connection) {
                if (!connection.open) {
                    ::close(connection.up.from);
                    ::close(connection.down.from);
                }
                return !connection.open;
            });
        }
        for (const Connection &connection : connections) {
            ::close(connection.up.from);
            ::close(connection.down.from);
        }
    }

    void accept(std::list<Connection> &connections)
    {
        const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un address = addressOf(m_server);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        connections.push_back({{client, server, {}}, {server, client, {}}, {}});
    }

    // Takes what `way` has to read; a connection either side ends, or fails, ends on both.
    void receive(Connection &connection, Way &way)
    {
        if (!connection.open)
            return;
        char buffer[65536];
        const ssize_t got = ::read(way.from, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            connection.open = false;
            return;
        }
        const std::size_t passed = &way == &connection.up
                                       ? heardPart(connection.messages, buffer, std::size_t(got))
                                       : std::size_t(got);
        if (passed > 0)
            way.chunks.push_back({Clock::now() + m_delay, std::string(buffer, passed)});
    }

    // Writes what is due of `way`, as far as the other side takes it now.
    void send(Connection &connection, Way &way)
    {
        while (connection.open && way.due(Clock::now())) {
            const std::string &bytes = way.chunks.front().bytes;
            const ssize_t written =
                ::send(way.to, bytes.data() + way.sent, bytes.size() - way.sent, MSG_NOSIGNAL);
            if (written < 0) {
                if (errno != EAGAIN && errno != EINTR)
                    connection.open = false;
                return;
            }
            way.sent += std::size_t(written);
            if (way.sent == bytes.size()) {
                way.chunks.pop_front();
                way.sent = 0;
            }
        }
    }

    QByteArray m_path;
    QByteArray m_server;
    std::chrono::milliseconds m_delay;
    int m_heardMessages;
    int m_listening = -1;
    int m_wake = -1;
    std::thread m_thread;
};

} // namespace brisola::test
