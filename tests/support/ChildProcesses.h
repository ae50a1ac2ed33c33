#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The /proc folders of the processes that a process started and that are still there (the page
// helpers among them), so tests and benches can see what became of them: this process's by
// default, else those of the process `pid`.
inline QStringList childProcessFolders(qint64 pid = 0)
{
    QStringList folders;
    const QDir tasks(pid > 0 ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                folders << QStringLiteral("/proc/%1").arg(QString::fromLatin1(child.trimmed()));
    }
    return folders;
}

// One process as the kernel knows it: its pid with its start time, so that a pid given to a new
// process later is not taken for it.
struct ProcessRecord {
    qint64 pid = 0;
    QByteArray startTime; // clock ticks after boot
    QString program;      // the kernel's name for it
    bool operator==(const ProcessRecord &) const = default;
};

namespace child_processes_detail {

// The fields of /proc/<pid>/stat after the program's name (which may hold blanks), from the state on.
inline QList<QByteArray> statFields(qint64 pid, QString *program = nullptr)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    if (program)
        *program = QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1));
    return stat.mid(close + 2).split(' ');
}

} // namespace child_processes_detail

// Every process below `pid` (its children, theirs, and so on) that is there now.
inline QList<ProcessRecord> descendantProcesses(qint64 pid)
{
    QList<ProcessRecord> found;
    for (const QString &folder : childProcessFolders(pid)) {
        const qint64 child = folder.section(QLatin1Char('/'), -1).toLongLong();
        ProcessRecord record{child, {}, {}};
        const QList<QByteArray> fields = child_processes_detail::statFields(child, &record.program);
        if (fields.size() < 20)
            continue;
        record.startTime = fields[19];
        found << record << descendantProcesses(child);
    }
    return found;
}

// Whether that very process still runs: it is there, has the same start time and has not ended (an
// ended process stays a zombie until its parent, or whoever adopted it, collects it).
inline bool stillRuns(const ProcessRecord &process)
{
    const QList<QByteArray> fields = child_processes_detail::statFields(process.pid);
    return fields.size() >= 20 && fields[19] == process.startTime && fields[0] != "Z" && fields[0] != "X";
}
