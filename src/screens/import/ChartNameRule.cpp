/*
 * Keeps chart names within the field's rules. Line-end characters are dropped wherever they stand,
 * leading white space is skipped, and the rest is cut to `limit` grapheme clusters. `finished`
 * then trims the end as well.
 */
#include "screens/import/ChartNameRule.h"

#include <QTextBoundaryFinder>

namespace brisola {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == u'\v' || c == u'\f';
}

// The first `count` grapheme clusters of `text`.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // When the text has fewer clusters than `count`, the whole text is kept.
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

QString ChartNameRule::typing(const QString &text)
{
    QString name;
    name.reserve(text.size());
    for (QChar c : text) {
        if (!isLineEnd(c))
            name.append(c);
    }
    qsizetype start = 0;
    while (start < name.size() && name.at(start).isSpace())
        ++start;
    // The leading space is skipped before the cut, so "  abc" keeps all 25 clusters for the name
    // itself.
    return firstGraphemes(name.mid(start), limit);
}

QString ChartNameRule::finished(const QString &text)
{
    return typing(text).trimmed();
}

int ChartNameRule::length(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace brisola
