#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The /proc folders of the processes this process started that still run (the page helpers
// among them), so tests and benches can see what became of them.
inline QStringList childProcessFolders()
{
    QStringList folders;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                folders << QStringLiteral("/proc/%1").arg(QString::fromLatin1(pid.trimmed()));
    }
    return folders;
}
