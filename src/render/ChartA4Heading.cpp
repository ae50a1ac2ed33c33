/*
 * Builds a chart page's heading text from the chart document and its project record. Values in the
 * document's heading override win over the project's genre, key and tempo. badgeLines turns key
 * and tempo into the badge's lines. accidentalsOf reads a key name into a signed count, positive
 * for sharps and negative for flats.
 */
#include "render/ChartA4Heading.h"

#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "chart/SheetKind.h"

namespace brisola {

namespace {

QString kindOf(const std::optional<ChartHeadingOverride> &heading, const BrizProject &project)
{
    if (heading && heading->kind)
        return *heading->kind;
    // An unknown genre and the velora kind both fall back to the plain "Chart".
    const auto kind = SheetKind::fromRawValue(project.genre);
    if (!kind)
        return QStringLiteral("Chart");
    switch (kind->value()) {
    case SheetKind::vocal:
        return QStringLiteral("Vocal Chart");
    case SheetKind::nashville:
        return QStringLiteral("Nashville Chart");
    case SheetKind::drums:
        return QStringLiteral("Drum Sheet");
    case SheetKind::velora:
        break;
    }
    return QStringLiteral("Chart");
}

} // namespace

ChartA4Heading::ChartA4Heading(const ChartDocument &document, const BrizProject &project)
    : kind(kindOf(document.heading, project)), subtitle(document.metadata.artist),
      title(document.metadata.title),
      key(document.heading && document.heading->key ? *document.heading->key : project.key),
      notes(document.notes.value_or(QString()))
{
    // A document tempo is used as written text; otherwise the project's number is formatted, and
    // with neither bpm stays empty and adds no badge line.
    if (document.heading && document.heading->bpm)
        bpm = *document.heading->bpm;
    else if (project.bpm)
        bpm = QString::number(*project.bpm);
}

QStringList ChartA4Heading::badgeLines() const
{
    // An empty key or tempo leaves out its line, so the list holds zero, one or two entries.
    QStringList lines;
    if (!key.isEmpty())
        lines << QStringLiteral("Key ") + key;
    if (!bpm.isEmpty())
        lines << bpm + QStringLiteral(" BPM");
    return lines;
}

int ChartA4Heading::accidentalsOf(const QString &key)
{
    qsizetype start = 0;
    qsizetype end = key.size();
    // Only spaces and tabs are trimmed; any other leading character is taken as the letter.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(key.at(start)))
        ++start;
    while (end > start && blank(key.at(end - 1)))
        --end;
    if (start == end)
        return 0;
    const QStringView text = QStringView(key).mid(start, end - start);
    // The letters along the line of fifths, F (one flat) to B (five sharps).
    const qsizetype fifths = QLatin1String("FCGDAEB").indexOf(text.at(0).toUpper());
    if (fifths < 0)
        return 0;
    long long count = fifths - 1; // wide enough that no text length can overflow it
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Each sharp moves seven places up the line of fifths: F# gives -1 + 7 = 6.
        if (c == QLatin1Char('#') || c == QChar(0x266F)) {
            count += 7;
            continue;
        }
        if (c == QLatin1Char('b') || c == QChar(0x266D)) {
            count -= 7;
            continue;
        }
        // The first other character decides the mode; a minor key counts as its relative major.
        if ((c == QLatin1Char('m') && !text.mid(i).startsWith(QLatin1String("maj"))) || c == QLatin1Char('-'))
            count -= 3;
        // The first character that is not an accidental ends the scan, so anything after the mode
        // is ignored.
        break;
    }
    // Counts past seven wrap by twelve to the enharmonic key: "G#" gives 1 + 7 = 8, which becomes
    // -4, the four flats of A-flat.
    while (count > 7)
        count -= 12;
    while (count < -7)
        count += 12;
    return int(count);
}

} // namespace brisola
