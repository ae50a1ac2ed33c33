#include "chart/ChartFileError.h"

#include <QFile>

namespace brisola {

ChartFileError::ChartFileError(const QString &path, const QString &reason)
    : std::runtime_error(
          QStringLiteral("The file “%1” could not be used: %2").arg(path, reason).toStdString()),
      m_path(path), m_reason(reason)
{}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ChartFileError(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ChartFileError(path, file.errorString());
    return bytes;
}

} // namespace brisola
