#pragma once

#include <QString>

#include <stdexcept>

namespace brisola {

// A file of a project could not be read, written, copied or moved. Carries the platform's own
// reason (QFile::errorString) so the caller can show or log it as it is.
class ChartFileError : public std::runtime_error {
public:
    ChartFileError(const QString &path, const QString &reason);

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    QString m_path;
    QString m_reason;
};

// Reads a whole file; throws ChartFileError when it cannot be opened or read.
QByteArray readWholeFile(const QString &path);

} // namespace brisola
