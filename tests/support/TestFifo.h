#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace brisola::test {

// Puts a named pipe at the path: a reader that opens it without care waits forever for a writer.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace brisola::test
