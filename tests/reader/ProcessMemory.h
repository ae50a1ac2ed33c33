#pragma once

#include <QByteArray>
#include <QFile>

// What this process holds in memory and what a thread of it reads, as the system counts them, for
// tests and benches that bound them.
namespace brisola::test {

// A field of /proc/self/status (VmRSS: resident now, VmHWM: the peak) in bytes; -1 when unreadable.
inline qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// What the calling thread has read through system calls so far, in bytes (rchar of its io file);
// -1 when unreadable. Counts the thread alone, not the workers it starts.
inline qint64 threadReadBytes()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Starts the peak resident memory (VmHWM) afresh from the present.
inline bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace brisola::test
