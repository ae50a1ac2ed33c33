#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisola::test {

// A unix socket that takes every connection, reads what it is sent and never answers, as a hung
// server or bus daemon does, until the test lets go of what it holds. A child process holds the
// connections, so that they are not among this process's descriptors; make it before the process
// holds connections of its own, which the child would keep open too. The child tells the test of
// each connection it took and each one that ended: its own record of what reached it.
class HungSocket {
public:
    explicit HungSocket(const QString &path) : m_path(QFile::encodeName(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), std::size_t(m_path.size()));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int events[2] = {-1, -1};
        int commands[2] = {-1, -1};
        if (listening < 0 ||
            ::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listening, 64) != 0 || ::pipe2(events, O_CLOEXEC) != 0 ||
            ::pipe2(commands, O_CLOEXEC) != 0) {
            for (const int descriptor : {listening, events[0], events[1], commands[0], commands[1]})
                if (descriptor >= 0)
                    ::close(descriptor);
            return;
        }
        // The child only makes system calls: no allocation after fork() in a threaded process.
        std::array<pollfd, 34> watched{};
        m_child = ::fork();
        if (m_child == 0) {
            ::close(events[0]);
            ::close(commands[1]);
            const auto tell = [&](const char *event) {
                [[maybe_unused]] const ssize_t told = ::write(events[1], event, 1);
            };
            const auto drop = [&](pollfd &slot) {
                ::close(slot.fd);
                slot.fd = -1;
                tell("c");
            };
            watched.fill({-1, POLLIN, 0});
            watched[0].fd = listening;
            watched[1].fd = commands[0];
            for (;;) { // ends when killed
                if (::poll(watched.data(), watched.size(), -1) < 0)
                    continue;
                if (watched[1].revents != 0) {
                    char command = 0;
                    if (::read(commands[0], &command, 1) != 1) // the test is gone
                        ::_exit(0);
                    for (std::size_t i = 2; i < watched.size(); ++i)
                        if (watched[i].fd >= 0)
                            drop(watched[i]);
                    continue;
                }
                for (std::size_t i = 2; i < watched.size(); ++i) {
                    char discarded[256];
                    if (watched[i].fd >= 0 && watched[i].revents != 0 &&
                        ::read(watched[i].fd, discarded, sizeof discarded) <= 0)
                        drop(watched[i]);
                }
                if (watched[0].revents == 0)
                    continue;
                const int taken = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (taken < 0)
                    continue;
                tell("a");
                const auto free = std::find_if(watched.begin() + 2, watched.end(),
                                               [](const pollfd &slot) { return slot.fd < 0; });
                if (free == watched.end()) {
                    ::close(taken);
                    tell("c");
                } else {
                    free->fd = taken;
                }
            }
        }
        ::close(listening);
        ::close(events[1]);
        ::close(commands[0]);
        m_events = events[0];
        m_commands = commands[1];
        ::fcntl(m_events, F_SETFL, O_NONBLOCK);
    }
    ~HungSocket()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        for (const int descriptor : {m_events, m_commands})
            if (descriptor >= 0)
                ::close(descriptor);
        ::unlink(m_path.constData());
    }
    HungSocket(const HungSocket &) = delete;
    HungSocket &operator=(const HungSocket &) = delete;

    bool isListening() const { return m_child > 0; }

    // Closes every connection it holds, as a daemon that ends does; it goes on taking new ones.
    void letGo() { [[maybe_unused]] const ssize_t sent = ::write(m_commands, "l", 1); }

    // The connections it took so far, and those it holds now.
    int taken() { return update(), m_taken; }
    int open() { return update(), m_open; }
    int mostOpenAtOnce() { return update(), m_mostOpen; }

private:
    // Takes in what the child told since.
    void update()
    {
        char event = 0;
        while (::read(m_events, &event, 1) == 1) {
            m_taken += event == 'a';
            m_open += event == 'a' ? 1 : -1;
            m_mostOpen = std::max(m_mostOpen, m_open);
        }
    }

    QByteArray m_path;
    pid_t m_child = -1;
    int m_events = -1;
    int m_commands = -1;
    int m_taken = 0;
    int m_open = 0;
    int m_mostOpen = 0;
};

} // namespace brisola::test
