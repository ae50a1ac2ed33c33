#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace brisola {

// The length of an audio file read from its container and stream headers (no full decode), with
// the same ffmpeg libraries the players decode with.
namespace AudioDurationProbe {

// Seconds, or none when the file is no regular file, does not open as audio or gives no positive,
// finite length.
std::optional<double> probe(const QString &path);

// The same on a worker thread; resumes on the caller's thread.
QCoro::Task<std::optional<double>> measure(QString path);

} // namespace AudioDurationProbe
} // namespace brisola
