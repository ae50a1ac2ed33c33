/*
 * Reads the engine's chords file and splits it into timed or untimed entries. A read goes through
 * the bounded file reader with the chords-file limit, then UTF-8 decoding. The text is cut into
 * non-empty lines, each line into a first token and the rest, and the token is read as a time only
 * when a rest follows it.
 */
#include "chart/ChordsFile.h"

#include "core/BoundedFile.h"
#include "core/NumberText.h"
#include "core/SourceLimits.h"
#include "core/Utf8Text.h"

namespace brisola::ChordsFile {

namespace {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// parseCNumber takes a byte string, so the view is converted to UTF-8 first.
std::optional<double> cNumber(QStringView text)
{
    return parseCNumber(text.toUtf8().toStdString());
}

} // namespace

std::optional<QString> readText(const QString &path)
{
    const std::optional<QByteArray> bytes = readBoundedFile(path, SourceLimits::current().chordsFileBytes);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewline(text[i]))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start).toString());
        // CR followed by LF is one break and the LF is skipped; empty lines are dropped, so
        // "a\r\n\nb" gives "a" and "b".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start).toString());
    return lines;
}

std::optional<LinePieces> splitLine(QStringView line)
{
    qsizetype begin = 0;
    while (begin < line.size() && line[begin].isSpace())
        ++begin;
    if (begin == line.size())
        return std::nullopt;
    qsizetype end = begin;
    while (end < line.size() && !line[end].isSpace())
        ++end;
    LinePieces pieces{line.sliced(begin, end - begin).toString(), std::nullopt};
    // The rest starts after exactly one white-space character and keeps any more, so "1.5  Am"
    // gives "1.5" and " Am"; a token that is followed by at most one white-space character has no
    // rest.
    if (end + 1 < line.size())
        pieces.rest = line.sliced(end + 1).toString();
    return pieces;
}

std::optional<double> parseTime(QStringView text)
{
    std::vector<double> numbers;
    // Empty or unreadable pieces are dropped before counting, so "1::30" also gives 90.
    for (const QStringView piece : text.split(u':', Qt::SkipEmptyParts)) {
        if (const std::optional<double> value = cNumber(piece))
            numbers.push_back(*value);
    }
    if (numbers.size() == 2)
        return numbers[0] * 60 + numbers[1];
    // Anything else is read whole as one number, e.g. "12.5".
    return cNumber(text);
}

std::vector<Entry> parseEntries(QStringView text)
{
    std::vector<Entry> entries;
    for (const QString &line : splitLines(text)) {
        const std::optional<LinePieces> pieces = splitLine(line);
        if (!pieces)
            continue;
        // With a rest, the rest is the symbol and the token is its time; a lone token is an
        // untimed symbol, even one that looks like a number.
        const QString symbol = (pieces->rest ? *pieces->rest : pieces->first).trimmed();
        if (symbol.isEmpty())
            continue;
        // A time that does not parse leaves the entry untimed but keeps its symbol.
        entries.push_back({pieces->rest ? parseTime(pieces->first) : std::nullopt, symbol});
    }
    return entries;
}

std::vector<Entry> readEntries(const QString &path)
{
    const std::optional<QString> text = readText(path);
    return text ? parseEntries(*text) : std::vector<Entry>{};
}

bool isNoChord(QStringView symbol)
{
    // The whole symbol must match in any letter case; "N.C." does not count.
    return symbol.compare(u"No Chord", Qt::CaseInsensitive) == 0;
}

} // namespace brisola::ChordsFile
