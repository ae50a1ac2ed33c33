#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace brisola {

// The length of an audio file read from its container and stream headers (no full decode), with
// the same ffmpeg libraries the players decode with.
namespace AudioDurationProbe {

// Seconds, or none when the file is no regular file, does not open as one of the accepted audio
// formats within the opener's time limit or gives no positive, finite length.
std::optional<double> probe(const QString &path);

// The same on a worker thread; resumes on the caller's thread, with none once the time limit
// has passed, so that an import awaiting it always goes on.
QCoro::Task<std::optional<double>> measure(QString path);

// `measure` with another probe and time limit.
QCoro::Task<std::optional<double>> measureWith(std::function<std::optional<double>(QString)> probeFile,
                                               QString path, std::chrono::milliseconds timeLimit);

} // namespace AudioDurationProbe
} // namespace brisola
