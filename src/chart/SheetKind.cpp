/*
 * Converts sheet kinds to and from their stored raw texts. Parsing tries each case's raw value in
 * turn, so it accepts exactly what rawValue produces.
 */
#include "chart/SheetKind.h"

namespace brisola {

std::optional<SheetKind> SheetKind::fromRawValue(QStringView text)
{
    for (Value value : allCases) {
        if (SheetKind(value).rawValue() == text)
            return SheetKind(value);
    }
    return std::nullopt;
}

QString SheetKind::rawValue() const
{
    switch (m_value) {
    case velora:
        return QStringLiteral("Chart");
    case vocal:
        return QStringLiteral("Vocal Chart");
    case nashville:
        return QStringLiteral("Nashville Chart");
    case drums:
        return QStringLiteral("Drums");
    }
    return {};
}

QString SheetKind::title() const
{
    // Only drums differs, so storage keeps "Drums" while the label reads "Drum Sheet".
    return m_value == drums ? QStringLiteral("Drum Sheet") : rawValue();
}

} // namespace brisola
