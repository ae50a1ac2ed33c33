/*
 * Implements equality for the chart records, rhythm editing for a bar, two document views and the
 * enum text conversions. Equality compares text fields through sameText, so strings that differ
 * only in Unicode composition count as equal, while numbers, ids and dates compare exactly. Each
 * enum's rawValue switch is the single spelling list. The FromRawValue readers find a case by
 * running rawValue over the enum's all-cases array, so reading and writing share one set of texts.
 */
#include "chart/ChartDocument.h"

#include <algorithm>

namespace brisola {

// Exact equality is tried first, so the common identical case skips building two normalized
// copies.
bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Both absent is equal and one absent is unequal; otherwise the texts are compared.
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

bool operator==(const ChartChord &a, const ChartChord &b)
{
    return a.id == b.id && a.beat == b.beat && sameText(a.symbol, b.symbol);
}

bool operator==(const ChartAnnotation &a, const ChartAnnotation &b)
{
    return a.id == b.id && a.kind == b.kind && a.beat == b.beat && sameText(a.text, b.text);
}

bool operator==(const ChartSection &a, const ChartSection &b)
{
    return a.id == b.id && a.measureID == b.measureID && sameText(a.title, b.title);
}

bool operator==(const ChartHeadingOverride &a, const ChartHeadingOverride &b)
{
    return sameText(a.kind, b.kind) && sameText(a.key, b.key) && sameText(a.bpm, b.bpm);
}

bool operator==(const ChartMetadata &a, const ChartMetadata &b)
{
    return sameText(a.title, b.title) && sameText(a.artist, b.artist) && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

bool operator==(const ChartStyle &a, const ChartStyle &b)
{
    return sameText(a.chordFontFamily, b.chordFontFamily) && sameText(a.textFontFamily, b.textFontFamily) &&
           sameText(a.musicFontFamily, b.musicFontFamily) && a.chordFontSize == b.chordFontSize &&
           a.measuresPerRow == b.measuresPerRow && a.chordEncoding == b.chordEncoding;
}

bool operator==(const ChartDocument &a, const ChartDocument &b)
{
    return a.version == b.version && a.metadata == b.metadata && a.style == b.style &&
           sameText(a.sourceMSCXFilename, b.sourceMSCXFilename) && a.measures == b.measures &&
           a.sync == b.sync && a.heading == b.heading && a.sections == b.sections &&
           a.transpose == b.transpose && sameText(a.notes, b.notes);
}

// Example with numerator 3 and no list: setRhythm(eighths, 1) grows an all-quarter list to
// [quarter, eighths, quarter] and stores it. A later setRhythm(quarter, 1) leaves only quarters
// and clears the list. A numerator of 0 or less still allows index 0, and a numerator above
// maxRhythmBeats is held to 64 entries.
void ChartMeasure::setRhythm(ChartBeatRhythm figure, std::int64_t index)
{
    if (index < 0)
        return;
    // A hand-edited file may hold any numerator; no bar is drawn with more beats than this, so a
    // huge one cannot make the list exhaust memory.
    const std::int64_t count = std::clamp<std::int64_t>(numerator, 1, maxRhythmBeats);
    if (index >= count)
        return;
    // The resize only grows; a stored list longer than count keeps its tail until the trim below.
    std::vector<ChartBeatRhythm> list = rhythm.value_or(std::vector<ChartBeatRhythm>{});
    if (static_cast<std::int64_t>(list.size()) < count)
        list.resize(static_cast<std::size_t>(count), ChartBeatRhythm::quarter);
    list[static_cast<std::size_t>(index)] = figure;
    // The all-quarter test looks at the whole list, entries beyond the numerator included, so a
    // bar whose only other figures lie past its numerator keeps a list of quarters.
    const bool allQuarter = std::all_of(list.begin(), list.end(),
                                        [](ChartBeatRhythm r) { return r == ChartBeatRhythm::quarter; });
    if (allQuarter) {
        rhythm.reset();
        return;
    }
    // Drops any entries past the numerator once a non-quarter figure is kept.
    list.resize(static_cast<std::size_t>(count));
    rhythm = std::move(list);
}

// Copies the shown bars in document order; the stored measures are left unchanged.
std::vector<ChartMeasure> ChartDocument::visibleMeasures() const
{
    std::vector<ChartMeasure> visible;
    visible.reserve(measures.size());
    std::copy_if(measures.begin(), measures.end(), std::back_inserter(visible),
                 [](const ChartMeasure &m) { return !m.isHidden; });
    return visible;
}

QHash<QUuid, QString> ChartDocument::sectionTitles() const
{
    QHash<QUuid, QString> titles;
    if (!sections)
        return titles;
    for (const ChartSection &section : *sections) {
        // QHash::insert would replace an earlier title, so this contains test is what lets the
        // first section for a bar win.
        if (!titles.contains(section.measureID))
            titles.insert(section.measureID, section.title);
    }
    return titles;
}

namespace {

// Linear search over the cases by their written text; the match is exact and case-sensitive, so
// "Quarter" finds nothing.
template <typename E, std::size_t N> std::optional<E> fromRaw(QStringView text, const std::array<E, N> &cases)
{
    for (E value : cases) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(ChartBeatRhythm rhythm)
{
    switch (rhythm) {
    case ChartBeatRhythm::quarter:
        return QStringLiteral("quarter");
    case ChartBeatRhythm::eighths:
        return QStringLiteral("eighths");
    case ChartBeatRhythm::dottedEighth:
        return QStringLiteral("dottedEighth");
    case ChartBeatRhythm::triplet:
        return QStringLiteral("triplet");
    case ChartBeatRhythm::sixteenths:
        return QStringLiteral("sixteenths");
    case ChartBeatRhythm::rest:
        return QStringLiteral("rest");
    }
    // Reached only for a value outside the named cases. That value is written as empty text, which
    // no FromRawValue reader matches.
    return {};
}

QString rawValue(ChartChordEncoding encoding)
{
    switch (encoding) {
    case ChartChordEncoding::harmony:
        return QStringLiteral("harmony");
    case ChartChordEncoding::staffText:
        return QStringLiteral("staffText");
    }
    return {};
}

QString rawValue(ChartAnnotation::Kind kind)
{
    switch (kind) {
    case ChartAnnotation::Kind::rehearsalMark:
        return QStringLiteral("rehearsalMark");
    case ChartAnnotation::Kind::smallText:
        return QStringLiteral("smallText");
    case ChartAnnotation::Kind::expression:
        return QStringLiteral("expression");
    }
    return {};
}

QString rawValue(ChartSyncMap::Source source)
{
    switch (source) {
    case ChartSyncMap::Source::detectedDownbeats:
        return QStringLiteral("detectedDownbeats");
    case ChartSyncMap::Source::detectedBeats:
        return QStringLiteral("detectedBeats");
    case ChartSyncMap::Source::synthesizedBPM:
        return QStringLiteral("synthesizedBPM");
    case ChartSyncMap::Source::unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

std::optional<ChartBeatRhythm> chartBeatRhythmFromRawValue(QStringView text)
{
    return fromRaw(text, allChartBeatRhythms);
}

std::optional<ChartChordEncoding> chartChordEncodingFromRawValue(QStringView text)
{
    return fromRaw(text, allChartChordEncodings);
}

std::optional<ChartAnnotation::Kind> chartAnnotationKindFromRawValue(QStringView text)
{
    return fromRaw(text, ChartAnnotation::allKinds);
}

std::optional<ChartSyncMap::Source> chartSyncSourceFromRawValue(QStringView text)
{
    return fromRaw(text, ChartSyncMap::allSources);
}

} // namespace brisola
