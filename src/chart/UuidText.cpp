/*
 * Formats UUIDs as upper-case text without braces. It parses only the 36-character hyphenated
 * form, in either letter case, and then passes that form to QUuid.
 */
#include "chart/UuidText.h"

namespace brisola {

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        // Hyphens must sit at offsets 8, 13, 18 and 23 and hex digits everywhere else, so braced
        // or hyphen-less texts are refused.
        if (hyphenPlace ? u != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid newUuid()
{
    return QUuid::createUuid();
}

} // namespace brisola
