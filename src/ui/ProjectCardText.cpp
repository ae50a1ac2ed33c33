/*
 * Builds a card's count and badge texts from its transcription count; a negative count gets the
 * plural form and the "No transcriptions" badge.
 */
#include "ui/ProjectCardText.h"

namespace brisola {

QString ProjectCardText::countText(qint64 transcriptionCount)
{
    if (transcriptionCount == 1)
        return QStringLiteral("1 transcription");
    return QString::asprintf("%lld transcriptions", static_cast<long long>(transcriptionCount));
}

QString ProjectCardText::badgeText(qint64 transcriptionCount)
{
    return transcriptionCount > 0 ? QStringLiteral("In progress") : QStringLiteral("No transcriptions");
}

} // namespace brisola
