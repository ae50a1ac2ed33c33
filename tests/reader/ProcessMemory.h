#pragma once

#include <QByteArray>
#include <QFile>

// What this process holds in memory, as the system counts it, for tests and benches that bound it.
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

// Starts the peak resident memory (VmHWM) afresh from the present.
inline bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace brisola::test
