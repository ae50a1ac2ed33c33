#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisola::test {

// A unix socket that takes every connection and never answers, as a hung server or bus daemon
// does. A child process holds the connections, so that they are not among this process's
// descriptors; make it before the process holds connections of its own, which the child would
// keep open too.
class HungSocket {
public:
    explicit HungSocket(const QString &path) : m_path(QFile::encodeName(path))
    {
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listening < 0 || std::size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), std::size_t(m_path.size()));
        if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listening, 64) != 0) {
            ::close(listening);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            // Only calls that are safe after a fork of a threaded process.
            for (;;)
                if (::accept(listening, nullptr, nullptr) < 0)
                    ::pause();
        }
        ::close(listening);
    }
    ~HungSocket()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        ::unlink(m_path.constData());
    }
    HungSocket(const HungSocket &) = delete;
    HungSocket &operator=(const HungSocket &) = delete;

    bool isListening() const { return m_child > 0; }

private:
    QByteArray m_path;
    pid_t m_child = -1;
};

} // namespace brisola::test
