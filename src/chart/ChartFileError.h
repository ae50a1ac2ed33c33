#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>

namespace brisola {

// A file of a project could not be read, written, copied or moved. Carries the platform's own
// reason (QFile::errorString) so the caller can show or log it as it is.
class ChartFileError : public Error {
public:
    ChartFileError(const QString &path, const QString &reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Reads a whole project file of at most `limit` bytes through the bounded reader; throws
// ChartFileError when it is missing, unreadable, no regular file (a FIFO, a device) or larger.
QByteArray readWholeFile(const QString &path, qint64 limit);

} // namespace brisola
