#include "platform/LoopbackRedirectListener.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brisola;

namespace {

// A blocking TCP connection to the port on 127.0.0.1; -1 when refused or not accepted in time.
int connectTo(quint16 port)
{
    // SOCK_CLOEXEC keeps these sockets from passing into a process the test forks or starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // On Linux a send timeout also bounds a blocking connect. When the listener's backlog is full,
    // a connect therefore gives up after 200 ms instead of hanging.
    timeval wait{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Another local program that keeps about a thousand idle connections open, opening new ones as
// fast as it can; it tells `ready` once it holds them.
class ConnectionFlood {
public:
    // The parent returns from the constructor, while the child never leaves the loop until it is
    // killed.
    ConnectionFlood(quint16 port, int held)
    {
        int pipeEnds[2];
        // The pipe carries a single byte from the child, "r", once it holds its connections.
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        // The child only makes system calls: no allocation after fork() in a threaded process.
        std::vector<int> ring(std::size_t(held), -1);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipeEnds[0]);
            bool told = false;
            // The ring has `held` slots; revisiting a slot closes its connection before opening a
            // new one, so at most `held` stay open. The first close happens on the second pass,
            // after `held` connection attempts, which is when the child reports ready. `told` is
            // set only if the byte was really written.
            for (std::size_t next = 0;; next = (next + 1) % ring.size()) { // ends when killed
                if (ring[next] >= 0) {
                    ::close(ring[next]);
                    if (!told)
                        told = ::write(pipeEnds[1], "r", 1) == 1;
                }
                ring[next] = connectTo(port);
            }
        }
        ::close(pipeEnds[1]);
        // The read end is non-blocking, so `ready()` returns false at once instead of stopping the
        // event loop inside `waitUntil`.
        m_ready = pipeEnds[0];
        ::fcntl(m_ready, F_SETFL, O_NONBLOCK);
    }
    // `waitpid` reaps the killed child. Its connections close when it dies, not here.
    ~ConnectionFlood()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_ready);
    }
    // This gives true only for the call that reads the byte; later calls find nothing more and
    // give false.
    bool ready() const
    {
        char byte = 0;
        return ::read(m_ready, &byte, 1) == 1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
};

// This process may hold only a few hundred descriptors while it lives, as a desktop session's
// limit of 1024 would be reached by a longer flood.
class DescriptorLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // back without privilege.
    explicit DescriptorLimit(rlim_t count)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = count;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

// The browser's request; returns the status line of the answer.
std::string requestOnce(quint16 port, const std::string &target, const std::string &sent = {})
{
    // Up to 100 attempts, each bounded by the 200 ms send timeout, give the browser about 20 s to
    // get past a full backlog.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt)
        fd = connectTo(port);
    if (fd < 0)
        return "no connection";
    // The 30 s receive timeout ends the read if the listener never answers or never closes.
    timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // An empty `sent` builds a GET whose Host matches the redirect; otherwise the given bytes go
    // out exactly as written.
    const std::string request =
        sent.empty() ? "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"
                     : sent;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return "not sent";
    }
    std::string answer;
    char buffer[4096];
    // Reading continues until the listener closes its end (recv gives 0), or until an error or the
    // timeout.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    // The status line is everything before the first CRLF. The whole answer is returned if there
    // is none, and an empty string if nothing came.
    return answer.substr(0, answer.find("\r\n"));
}

quint16 portOf(const LoopbackRedirectListener &listener)
{
    return quint16(QUrl(listener.redirectUri()).port());
}

} // namespace

TEST(LoopbackRedirectListener, theBrowsersRedirectGetsThroughAFloodOfIdleConnections)
{
    LoopbackRedirectListener listener;
    ASSERT_TRUE(listener.listen());
    listener.expectState(QStringLiteral("s1"));
    std::optional<RedirectOutcome> outcome;
    QObject::connect(&listener, &LoopbackRedirectListener::finished,
                     [&](const RedirectOutcome &ended) { outcome = ended; });
    const quint16 port = portOf(listener);

    // The flood is forked before the limit is lowered, so the child keeps its own limit and can
    // hold 1000 connections. Only this process, the listener's, is held to 256.
    ConnectionFlood flood(port, 1000);
    const DescriptorLimit limit(256);
    int mostOpen = 0;
    // The listener's count is sampled on every turn of the wait, so `mostOpen` records the peak
    // while the flood builds up.
    ASSERT_TRUE(test::waitUntil([&] {
        mostOpen = std::max(mostOpen, listener.openConnections());
        return flood.ready();
    })) << "the listener stopped taking connections";

    std::atomic<bool> answered = false;
    std::string status;
    // `requestOnce` blocks, and the listener can only answer while this thread runs the event
    // loop, so the browser runs on a thread of its own.
    std::thread browser([&] {
        status = requestOnce(port, "/oauthredirect?code=c1&state=s1");
        answered = true;
    });
    const bool received = test::waitUntil([&] {
        mostOpen = std::max(mostOpen, listener.openConnections());
        return outcome.has_value() && answered;
    });
    browser.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(outcome->kind, RedirectOutcome::Kind::Received);
    EXPECT_EQ(outcome->callback.query(), QStringLiteral("code=c1&state=s1"));
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    // Even under the flood, the listener never held more connections than its stated maximum.
    EXPECT_LE(mostOpen, LoopbackRedirectListener::maximumConnections);
    // The flood's connections are let go with the port.
    EXPECT_TRUE(test::waitUntil([&] { return listener.openConnections() == 0; }));
}

TEST(LoopbackRedirectListener, closesAConnectionThatSendsNoWholeRequestInTime)
{
    LoopbackRedirectListener listener;
    ASSERT_TRUE(listener.listen());
    listener.expectState(QStringLiteral("s1"));
    // The timeout is 200 ms, far shorter than the 30 s a client waits for an answer in
    // `requestOnce`.
    listener.setRequestTimeout(200);
    std::optional<RedirectOutcome> outcome;
    QObject::connect(&listener, &LoopbackRedirectListener::finished,
                     [&](const RedirectOutcome &ended) { outcome = ended; });
    const quint16 port = portOf(listener);

    for (const std::string &sent : {std::string(), std::string("GET /oauthredirect?code=c1&st")}) {
        SCOPED_TRACE(sent.empty() ? "silent" : "half a request");
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        char byte = 0;
        EXPECT_TRUE(test::waitUntil([&] { return ::recv(fd, &byte, 1, 0) == 0; }))
            << "the listener closes its end";
        ::close(fd);
        EXPECT_FALSE(outcome) << "a dropped connection ends nothing";
    }

    std::atomic<bool> answered = false;
    std::string status;
    std::thread browser([&] {
        status = requestOnce(port, "/oauthredirect?code=c1&state=s1");
        answered = true;
    });
    // After dropping both stalled connections, the listener still takes a proper redirect and
    // finishes with it.
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value() && answered; }));
    browser.join();
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
}

// A page in the browser can send a request here under a name of its own (DNS rebinding); only the
// Host of the redirect the application sent, 127.0.0.1 with its port, comes back from the sign-in.
TEST(LoopbackRedirectListener, answersOnlyARequestForTheRedirectsOwnHost)
{
    LoopbackRedirectListener listener;
    ASSERT_TRUE(listener.listen());
    listener.expectState(QStringLiteral("s1"));
    std::optional<RedirectOutcome> outcome;
    QObject::connect(&listener, &LoopbackRedirectListener::finished,
                     [&](const RedirectOutcome &ended) { outcome = ended; });
    const quint16 port = portOf(listener);
    // This is the only Host value the listener accepts: the loopback address with exactly the
    // listening port.
    const std::string own = "127.0.0.1:" + std::to_string(port);
    const std::string get = "GET /oauthredirect?code=c1&state=s1 HTTP/1.1\r\n";

    struct Row {
        const char *name;
        std::string headers;
    };
    // The "another port" row uses `port - 1`, or 2 when the port is 1, so it never equals the
    // listening port.
    const Row refused[] = {
        {"another name", "Host: evil.example\r\n"},
        {"another name at the port", "Host: evil.example:" + std::to_string(port) + "\r\n"},
        {"the address without its port", "Host: 127.0.0.1\r\n"},
        {"another port", "Host: 127.0.0.1:" + std::to_string(port == 1 ? 2 : port - 1) + "\r\n"},
        {"localhost, which the redirect does not name", "Host: localhost:" + std::to_string(port) + "\r\n"},
        {"no host", "Accept: */*\r\n"},
        {"two hosts", "Host: " + own + "\r\nHost: evil.example\r\n"},
        {"the own host second", "Host: evil.example\r\nHost: " + own + "\r\n"},
        // HTTP answers 400 to white space before a field's colon; read as no field, it would leave
        // the other Host line alone.
        {"a spaced host before the own one", "Host : evil.example\r\nHost: " + own + "\r\n"},
        {"a spaced host after the own one", "Host: " + own + "\r\nHost : evil.example\r\n"},
        {"a host with a tab before its colon", "Host\t: evil.example\r\nHost: " + own + "\r\n"},
        {"the own host spaced", "Host : " + own + "\r\n"},
        {"another field spaced", "Host: " + own + "\r\nAccept : */*\r\n"},
    };
    for (const Row &row : refused) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> answered = false;
        std::string status;
        std::thread browser([&] {
            status = requestOnce(port, {}, get + row.headers + "\r\n");
            answered = true;
        });
        // The result is not checked here; on a timeout, the status comparison that follows reports
        // the failure.
        test::waitUntil([&] { return answered.load(); });
        browser.join();
        EXPECT_EQ(status, "HTTP/1.1 400 Bad Request");
        // A refused request is answered 400 but leaves the listener waiting for the real redirect.
        EXPECT_FALSE(outcome) << "the listener keeps waiting";
    }

    std::atomic<bool> answered = false;
    std::string status;
    std::thread browser([&] {
        // The accepted request puts Host after another field, in mixed case, with extra space
        // before and after the value. The field name's case and the white space around the value
        // must not matter.
        status = requestOnce(port, {}, get + "Accept: */*\r\nhOsT:  " + own + " \r\n\r\n");
        answered = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value() && answered; }));
    browser.join();
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RedirectOutcome::Kind::Received);
}
