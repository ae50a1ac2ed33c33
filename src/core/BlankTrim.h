#pragma once

#include <QStringView>

namespace brisola {

// Drops spaces and tabs at both ends; key and chord texts are trimmed of these only.
inline QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

} // namespace brisola
