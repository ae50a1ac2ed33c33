/*
 * Builds the messages of the chart size error: one sentence per kind of limit, with counts written
 * with English digit grouping, and a separate form for an oversized source file that gives its
 * limit in whole megabytes. check is the gate the chart code calls to compare a count against its
 * limit.
 */
#include "chart/ChartSizeError.h"

#include <QLocale>

namespace brisola {

namespace {

QString describe(ChartSizeError::Part part, std::size_t count, std::size_t limit)
{
    // A fixed English locale makes counts group the same on every system, e.g. 12345 becomes
    // "12,345".
    const QLocale locale(QLocale::English);
    const QString found = locale.toString(static_cast<qulonglong>(count));
    const QString most = locale.toString(static_cast<qulonglong>(limit));
    switch (part) {
    case ChartSizeError::Part::bars:
        return QStringLiteral(
                   "The song is too large for a chart: it has %1 bars, and a chart holds at most %2.")
            .arg(found, most);
    case ChartSizeError::Part::beats:
        return QStringLiteral(
                   "The song is too large for a chart: it has %1 beats, and a chart holds at most %2.")
            .arg(found, most);
    // The file part has its own constructor, so this path leaves the message empty.
    case ChartSizeError::Part::file:
        break;
    case ChartSizeError::Part::chordsInBar:
        return QStringLiteral(
                   "The song is too large for a chart: a bar has %1 chords, and a bar holds at most %2.")
            .arg(found, most);
    }
    return {};
}

} // namespace

ChartSizeError::ChartSizeError(Part part, std::size_t count, std::size_t limit)
    : Error(describe(part, count, limit)), m_part(part)
{}

ChartSizeError::ChartSizeError(const QString &fileName, qint64 limit)
    : Error(QStringLiteral("The song is too large for a chart: “%1” is larger than %2 MB.")
                .arg(fileName)
                .arg(limit / (1024 * 1024))),
      m_part(Part::file)
{}

void ChartSizeError::check(Part part, std::size_t count, std::size_t limit)
{
    // A count equal to the limit passes; only a count above it throws.
    if (count > limit)
        throw ChartSizeError(part, count, limit);
}

} // namespace brisola
