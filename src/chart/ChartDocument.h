#pragma once

#include "core/UuidText.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brisola {

// Texts compare under canonical equivalence: "é" typed as one code point equals "e" + combining
// accent. Used by the equality of every chart record that holds text.
bool sameText(const QString &a, const QString &b);
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b);

// The rhythm figure drawn on one beat; `quarter` is what an absent entry means.
enum class ChartBeatRhythm { quarter, eighths, dottedEighth, triplet, sixteenths, rest };
inline constexpr std::array<ChartBeatRhythm, 6> allChartBeatRhythms = {
    ChartBeatRhythm::quarter, ChartBeatRhythm::eighths,    ChartBeatRhythm::dottedEighth,
    ChartBeatRhythm::triplet, ChartBeatRhythm::sixteenths, ChartBeatRhythm::rest};

// How the source score carried its chord symbols.
enum class ChartChordEncoding { harmony, staffText };
inline constexpr std::array<ChartChordEncoding, 2> allChartChordEncodings = {ChartChordEncoding::harmony,
                                                                             ChartChordEncoding::staffText};

struct ChartChord {
    QUuid id = newUuid();
    double beat = 0; // 0-based position inside the bar; halves occur
    QString symbol{};

    friend bool operator==(const ChartChord &, const ChartChord &);
};

struct ChartAnnotation {
    enum class Kind { rehearsalMark, smallText, expression };
    static constexpr std::array<Kind, 3> allKinds = {Kind::rehearsalMark, Kind::smallText, Kind::expression};

    QUuid id = newUuid();
    Kind kind = Kind::rehearsalMark;
    double beat = 0;
    QString text{};

    friend bool operator==(const ChartAnnotation &, const ChartAnnotation &);
};

// The most beats a bar's rhythm list can hold (the readers clamp meters to the same bound).
inline constexpr std::int64_t maxRhythmBeats = 64;

struct ChartMeasure {
    QUuid id = newUuid();
    std::optional<std::int64_t> sourceIndex{}; // 0-based bar index in the source score's first staff
    std::int64_t number = 1;
    std::int64_t numerator = 4;
    std::int64_t denominator = 4;
    std::vector<ChartChord> chords{};
    std::vector<ChartAnnotation> annotations{};
    bool breakAfter = false;
    bool isHidden = false;
    // One figure per beat, beat 0 first; absent means all quarters, missing tail entries are quarters.
    std::optional<std::vector<ChartBeatRhythm>> rhythm{};
    std::optional<std::int64_t> span{}; // width in row units, set by the layout on its copies

    // Sets the figure of one beat; an index outside 0 ..< max(numerator, 1) changes nothing.
    // A bar left with only quarters stores no list.
    void setRhythm(ChartBeatRhythm figure, std::int64_t index);

    friend bool operator==(const ChartMeasure &, const ChartMeasure &) = default;
};

struct ChartSection {
    QUuid id = newUuid();
    QUuid measureID{}; // the bar where the section starts; may name no bar
    QString title{};

    friend bool operator==(const ChartSection &, const ChartSection &);
};

// The user's overrides of the printed heading; an absent item leaves it to the project.
struct ChartHeadingOverride {
    std::optional<QString> kind{};
    std::optional<QString> key{};
    std::optional<QString> bpm{};

    friend bool operator==(const ChartHeadingOverride &, const ChartHeadingOverride &);
};

struct ChartBeat {
    QUuid id = newUuid();
    QUuid measureID{};
    std::int64_t beatIndex = 0;
    double baseTime = 0; // seconds, before offset and anchor correction
    bool isDownbeat = false;

    friend bool operator==(const ChartBeat &, const ChartBeat &) = default;
};

// Pins the earliest beat of one bar to an audio time (raw time base; the global offset still adds).
struct ChartSyncAnchor {
    QUuid measureID{};
    double audioTime = 0;

    friend bool operator==(const ChartSyncAnchor &, const ChartSyncAnchor &) = default;
};

// One beat with its final audio time; computed on demand, never stored.
struct ResolvedChartBeat {
    QUuid id{}; // the raw beat's id
    QUuid measureID{};
    std::int64_t beatIndex = 0;
    double time = 0;
    bool isDownbeat = false;

    friend bool operator==(const ResolvedChartBeat &, const ResolvedChartBeat &) = default;
};

// Closed range start...end in seconds.
struct ChartTimeRange {
    double start = 0;
    double end = 0;

    friend bool operator==(const ChartTimeRange &, const ChartTimeRange &) = default;
};

// Raw beat times per measure plus the corrections that shift them onto the audio.
struct ChartSyncMap {
    enum class Source { detectedDownbeats, detectedBeats, synthesizedBPM, unavailable };
    static constexpr std::array<Source, 4> allSources = {Source::detectedDownbeats, Source::detectedBeats,
                                                         Source::synthesizedBPM, Source::unavailable};

    Source source = Source::unavailable;
    std::vector<ChartBeat> beats{};         // any order
    std::vector<double> preRollBeatTimes{}; // count-in, raw time base
    double globalOffset = 0;
    std::vector<ChartSyncAnchor> anchors{};

    // Every beat whose measure is in `measures`, ordered by raw time, times rising by >= 1 ms.
    std::vector<ResolvedChartBeat> resolvedBeats(const std::vector<ChartMeasure> &measures) const;
    // The count-in shifted as the first beat moved, clamped at 0, ascending.
    std::vector<double> resolvedPreRollBeatTimes(const std::vector<ChartMeasure> &measures) const;
    // From the measure's first resolved beat to the next measure's, or the duration at the end.
    std::optional<ChartTimeRange> timeRange(const QUuid &measureID, const std::vector<ChartMeasure> &measures,
                                            std::optional<double> duration) const;

    friend bool operator==(const ChartSyncMap &, const ChartSyncMap &) = default;
};

struct ChartMetadata {
    QString title{};
    QString artist{};
    QDateTime createdAt{};
    QDateTime updatedAt{};

    friend bool operator==(const ChartMetadata &, const ChartMetadata &);
};

// The defaults are the style of every new chart.
struct ChartStyle {
    QString chordFontFamily = QStringLiteral("Edwin");
    QString textFontFamily = QStringLiteral("Edwin");
    QString musicFontFamily = QStringLiteral("Leland");
    double chordFontSize = 24;
    std::int64_t measuresPerRow = 4;
    ChartChordEncoding chordEncoding = ChartChordEncoding::staffText;

    friend bool operator==(const ChartStyle &, const ChartStyle &);
};

struct ChartDocument {
    static constexpr std::int64_t currentVersion = 2;

    std::int64_t version = currentVersion;
    ChartMetadata metadata{};
    ChartStyle style{};
    std::optional<QString> sourceMSCXFilename{};
    std::vector<ChartMeasure> measures{}; // hidden bars included
    ChartSyncMap sync{};
    std::optional<ChartHeadingOverride> heading{};
    std::optional<std::vector<ChartSection>> sections{}; // absent and empty both mean none
    std::optional<std::int64_t> transpose{};             // semitones; absent means 0
    std::optional<QString> notes{};

    std::vector<ChartMeasure> visibleMeasures() const;
    // Bar id to section title; the first section naming a bar wins. Dangling ids stay in.
    QHash<QUuid, QString> sectionTitles() const;

    friend bool operator==(const ChartDocument &, const ChartDocument &);
};

// Enumeration texts as stored in the chart file: the case names, matched exactly.
QString rawValue(ChartBeatRhythm rhythm);
QString rawValue(ChartChordEncoding encoding);
QString rawValue(ChartAnnotation::Kind kind);
QString rawValue(ChartSyncMap::Source source);
std::optional<ChartBeatRhythm> chartBeatRhythmFromRawValue(QStringView text);
std::optional<ChartChordEncoding> chartChordEncodingFromRawValue(QStringView text);
std::optional<ChartAnnotation::Kind> chartAnnotationKindFromRawValue(QStringView text);
std::optional<ChartSyncMap::Source> chartSyncSourceFromRawValue(QStringView text);

} // namespace brisola
