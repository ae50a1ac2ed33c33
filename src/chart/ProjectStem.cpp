/*
 * Maps the known stem names to icon resources by exact comparison. "other" shares the guitar icon,
 * and any other name falls back to "music".
 */
#include "chart/ProjectStem.h"

namespace brisola {

QString ProjectStem::iconResource(const QString &stemName)
{
    if (stemName == u"vocals")
        return QStringLiteral("voice");
    if (stemName == u"drums")
        return QStringLiteral("drums");
    if (stemName == u"bass")
        return QStringLiteral("bass");
    if (stemName == u"other" || stemName == u"guitar")
        return QStringLiteral("guitar");
    if (stemName == u"piano")
        return QStringLiteral("piano");
    return QStringLiteral("music");
}

} // namespace brisola
