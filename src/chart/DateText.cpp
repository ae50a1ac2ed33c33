/*
 * Converts instants to and from whole-second UTC text ending in "Z", and to and from seconds
 * counted from a reference epoch given in Unix seconds.
 */
#include "chart/DateText.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace brisola {

namespace {
constexpr double kReferenceEpochUnixSeconds = 978307200.0;
}

QString internetDateText(const QDateTime &instant)
{
    QDateTime utc = instant.toUTC();
    // Drops milliseconds, so the text always has the whole-second form that parseInternetDate
    // accepts.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> parseInternetDate(const QString &text)
{
    // Exactly the written form: whole seconds in UTC with "Z".
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The pattern admits impossible fields such as month 13, which fromString rejects here.
    if (!parsed.isValid())
        return std::nullopt;
    // Keeps the parsed wall-clock fields and declares them UTC, as the stripped "Z" says.
    parsed.setTimeZone(QTimeZone::utc());
    return parsed;
}

double referenceSeconds(const QDateTime &instant)
{
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpochUnixSeconds;
}

QDateTime fromReferenceSeconds(double seconds)
{
    const double ms = std::round((seconds + kReferenceEpochUnixSeconds) * 1000.0);
    // NaN, infinite or out-of-range seconds yield an invalid QDateTime.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e18)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

} // namespace brisola
