#include "core/DateText.h"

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
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> parseInternetDate(const QString &text)
{
    // Exactly the written form: whole seconds in UTC with "Z".
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Date and time are read apart and joined in UTC: read as one local date-time, a wall-clock
    // hour that the local zone skips (a daylight-saving gap) would not exist.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

double referenceSeconds(const QDateTime &instant)
{
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpochUnixSeconds;
}

QDateTime fromReferenceSeconds(double seconds)
{
    const double ms = std::round((seconds + kReferenceEpochUnixSeconds) * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e18)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

} // namespace brisola
