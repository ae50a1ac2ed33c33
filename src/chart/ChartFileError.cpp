/*
 * Builds the file error's message from the path and the platform's reason, and turns a failed
 * bounded read into that error.
 */
#include "chart/ChartFileError.h"

#include "core/BoundedFile.h"

namespace brisola {

ChartFileError::ChartFileError(const QString &path, const QString &reason)
    : Error(QStringLiteral("The file “%1” could not be used: %2").arg(path, reason)), m_path(path),
      m_reason(reason)
{}

QByteArray readWholeFile(const QString &path, qint64 limit)
{
    QString reason;
    std::optional<QByteArray> bytes = readBoundedFile(path, limit, &reason);
    if (!bytes)
        throw ChartFileError(path, reason);
    // The optional is known to hold bytes here, so its buffer is moved out.
    return std::move(*bytes);
}

} // namespace brisola
