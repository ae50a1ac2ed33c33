#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brisola {

// The bytes of a regular file of at most `limit` bytes, for every file of a project folder: those
// folders hold whatever users and other programs put there. None for a missing or unreadable file,
// for anything that is not a regular file (a FIFO or a device would block the reader), and for a
// larger file. Never blocks on the open.
std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit);

// The same; when the bytes are absent, `reason` holds why, in words for the user
// ("No such file or directory", "it is not a regular file", "it is larger than 8 MB").
std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit, QString *reason);

// The first `limit` bytes (or fewer) of a regular file, by the same rules as readBoundedFile
// except that a longer file is not refused: for facts that sit near the start of a large file.
std::optional<QByteArray> readFileStart(const QString &path, qint64 limit);

} // namespace brisola
