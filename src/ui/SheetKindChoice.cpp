/*
 * Answers the chart-kind questions by exact string comparison: Chart and Nashville Chart draw a
 * system symbol, Vocal Chart and Drums draw brand art with a symbol for missing art, and any other
 * text gets empty strings.
 */
#include "ui/SheetKindChoice.h"

namespace brisola {

QStringList SheetKindChoice::selectable()
{
    return {QStringLiteral("Chart"), QStringLiteral("Vocal Chart"), QStringLiteral("Nashville Chart")};
}

int SheetKindChoice::indexOf(const QString &kind)
{
    // The list has three entries, so the narrowing cast to int never loses a value.
    return int(selectable().indexOf(kind));
}

bool SheetKindChoice::isSelectable(const QString &kind)
{
    return selectable().contains(kind);
}

QString SheetKindChoice::symbol(const QString &kind)
{
    if (kind == QLatin1String("Chart"))
        return QStringLiteral("doc.text");
    if (kind == QLatin1String("Nashville Chart"))
        return QStringLiteral("number");
    return {};
}

QString SheetKindChoice::art(const QString &kind)
{
    if (kind == QLatin1String("Vocal Chart"))
        return QStringLiteral("voice");
    if (kind == QLatin1String("Drums"))
        return QStringLiteral("drums");
    return {};
}

QString SheetKindChoice::fallbackSymbol(const QString &kind)
{
    if (kind == QLatin1String("Vocal Chart"))
        return QStringLiteral("music.mic");
    if (kind == QLatin1String("Drums"))
        return QStringLiteral("drum");
    return symbol(kind);
}

} // namespace brisola
