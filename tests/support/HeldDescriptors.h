#pragma once

#include "OpenDescriptors.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brisola::test {

// A socket pair and a memory file held without close-on-exec, as the application holds the web
// engine's sockets and the sound server's memory file: a program started meanwhile that inherits
// them shows them among its descriptors.
class HeldDescriptors {
public:
    HeldDescriptors()
    {
        ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, m_descriptors);
        m_descriptors[2] = ::memfd_create("brisola-held", 0);
    }
    ~HeldDescriptors()
    {
        for (int descriptor : m_descriptors)
            if (descriptor >= 0)
                ::close(descriptor);
    }
    HeldDescriptors(const HeldDescriptors &) = delete;
    HeldDescriptors &operator=(const HeldDescriptors &) = delete;

    // Whether all three are open and stay open across exec.
    bool inheritable() const
    {
        for (int descriptor : m_descriptors) {
            const int flags = descriptor >= 0 ? ::fcntl(descriptor, F_GETFD) : -1;
            if (flags < 0 || (flags & FD_CLOEXEC))
                return false;
        }
        return true;
    }

    // What /proc calls them ("socket:[…]", "/memfd:brisola-held (deleted)").
    QStringList targets() const
    {
        QStringList names;
        for (int descriptor : m_descriptors) {
            char target[256];
            const ssize_t length =
                ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), target, sizeof target);
            names << QString::fromLocal8Bit(target, length > 0 ? length : 0);
        }
        return names;
    }

private:
    int m_descriptors[3] = {-1, -1, -1};
};

// The path of the descriptor probe's report for as long as this lives: a probe started meanwhile
// (BRISOLA_DESCRIPTOR_PROBE) writes the descriptors it was started with there.
class DescriptorReport {
public:
    DescriptorReport() { qputenv("BRISOLA_DESCRIPTOR_REPORT", QFile::encodeName(path())); }
    ~DescriptorReport() { qunsetenv("BRISOLA_DESCRIPTOR_REPORT"); }
    DescriptorReport(const DescriptorReport &) = delete;
    DescriptorReport &operator=(const DescriptorReport &) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("descriptors")); }
    bool written() const { return QFile::exists(path()); }
    // The descriptors above standard error the probe was started with, "<number> <what it is>" a
    // line; empty when it had none.
    std::string descriptors() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return "(no report)";
        return file.readAll().toStdString();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace brisola::test
