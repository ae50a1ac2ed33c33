/*
 * Derives names for imported audio: which files are accepted by extension, a short draft title, a
 * hyphenated slug for folders and a file-name component. Lengths are cut at grapheme-cluster
 * boundaries through graphemePrefix, so no visible character is split. Byte caps are measured in
 * UTF-8.
 */
#include "library/ImportNames.h"

#include "library/LibraryError.h"
#include "library/LibraryFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <functional>

namespace brisola::ImportNames {

namespace {

constexpr qsizetype kTitleLength = 25;     // user-perceived characters of a proposed name
constexpr qsizetype kComponentBytes = 200; // leaves room for " Chords.txt" within NAME_MAX

bool isWordCharacter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c) || QChar::isNumber(c);
}

// The length of the longest prefix of whole grapheme clusters that fits.
qsizetype graphemePrefix(const QString &text, const std::function<bool(qsizetype end, int count)> &fits)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    int count = 0;
    // fits receives each candidate end offset in UTF-16 units, along with the cluster count
    // including that cluster, and the first refusal stops the scan. Empty text, or a refused first
    // cluster, gives 0.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (!fits(end, count + 1))
            break;
        kept = end;
        ++count;
    }
    return kept;
}

} // namespace

bool isAcceptedAudio(const QString &fileName)
{
    static const QStringList accepted = {QStringLiteral("wav"),  QStringLiteral("mp3"),
                                         QStringLiteral("m4a"),  QStringLiteral("aif"),
                                         QStringLiteral("aiff"), QStringLiteral("caf")};
    // Compared case-insensitively, so "Take.WAV" is accepted.
    return accepted.contains(LibraryFiles::extension(fileName).toLower());
}

QString draftTitle(const QString &fileName)
{
    const QString trimmed = LibraryFiles::removingExtension(fileName).trimmed();
    // Example: "My Song.mp3" gives "My Song", and a longer name keeps only its first 25 grapheme
    // clusters.
    return trimmed.left(graphemePrefix(trimmed, [](qsizetype, int count) { return count <= kTitleLength; }));
}

QString slug(const QString &name)
{
    QStringList pieces;
    QString piece;
    const QString lower = name.toLower();
    // Runs of letters, marks and digits become pieces, and any other character separates them; for
    // example, "Hello, World! 2" gives "hello-world-2".
    for (const char32_t c : lower.toUcs4()) {
        if (isWordCharacter(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    if (pieces.isEmpty())
        return QStringLiteral("transcription");
    QString joined = pieces.join(u'-');
    // The folder name has the same cap as the file names, with room for a "-2" counter.
    if (joined.toUtf8().size() > kComponentBytes) {
        joined.truncate(graphemePrefix(joined, [&](qsizetype end, int) {
            return QStringView(joined).left(end).toUtf8().size() <= kComponentBytes;
        }));
        // A cut just after a separator would otherwise leave a trailing hyphen.
        while (joined.endsWith(u'-'))
            joined.chop(1);
    }
    return joined.isEmpty() ? QStringLiteral("transcription") : joined;
}

QString fileComponent(const QString &title)
{
    QString safe;
    safe.reserve(title.size());
    for (const QChar c : title) {
        const bool separator = c == u'/' || c == u'\\' || c == QChar(0);
        // Example: "../a/b" becomes "..-a-b" here, and "-a-b" once the leading dots are dropped
        // below.
        safe += separator || c.category() == QChar::Other_Control ? QChar(u'-') : c;
    }
    qsizetype start = 0;
    // Leading dots and spaces are removed so the name is never hidden, and is never "." or "..".
    while (start < safe.size() && (safe[start] == u'.' || safe[start] == u' '))
        ++start;
    safe = safe.mid(start);
    if (safe.toUtf8().size() > kComponentBytes) {
        safe = safe.left(graphemePrefix(
            safe, [&](qsizetype end, int) { return safe.left(end).toUtf8().size() <= kComponentBytes; }));
    }
    return safe.isEmpty() ? QStringLiteral("Chart") : safe;
}

QString childPath(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    const bool single =
        !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
    // A name with a slash or NUL, or a dot entry, is refused outright. The parent comparison then
    // catches any name whose path does not resolve directly inside folder.
    if (!single ||
        QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        throw LibraryError(QStringLiteral("The file name “%1” is not allowed").arg(name));
    return path;
}

} // namespace brisola::ImportNames
