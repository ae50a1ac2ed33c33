#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace brisola {

// Internet date-time in UTC with whole seconds and "Z" (2025-03-01T18:20:05Z), the form of dates
// in the chart document file.
QString internetDateText(const QDateTime &instant);
std::optional<QDateTime> parseInternetDate(const QString &text);

// Seconds since 2001-01-01T00:00:00Z, the form of dates in the project-folders file.
double referenceSeconds(const QDateTime &instant);
// Invalid QDateTime for a value no date can hold (non-finite, out of range).
QDateTime fromReferenceSeconds(double seconds);

} // namespace brisola
