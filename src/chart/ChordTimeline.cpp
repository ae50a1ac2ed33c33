/*
 * Maps timed chord entries onto the chart's half-beat grid and appends them to the measures as
 * chords. Beat times come from the sync map's resolved beats, which rise in time as the binary
 * search requires, and measure ids resolve to their first position in the list. place resolves the
 * beats and builds the id index once, before any chord is added, and places untimed or unplaceable
 * entries by their index instead.
 */
#include "chart/ChordTimeline.h"

#include "chart/ChartSizeError.h"
#include "core/SourceLimits.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace brisola::ChordTimeline {

namespace {

QHash<QUuid, std::size_t> firstIndexById(const std::vector<ChartMeasure> &measures)
{
    QHash<QUuid, std::size_t> index;
    index.reserve(static_cast<qsizetype>(measures.size()));
    for (std::size_t i = 0; i < measures.size(); ++i)
        if (!index.contains(measures[i].id)) // a repeated id points at its first bar
            index.insert(measures[i].id, i);
    return index;
}

std::optional<Position> positionIn(double time, const std::vector<ResolvedChartBeat> &resolved,
                                   const QHash<QUuid, std::size_t> &measureIndex)
{
    if (std::isnan(time))
        return std::nullopt;
    // The first beat more than 1 ms after `time`; the beat before it is the sounding one, so a
    // time up to 1 ms early still lands on its beat.
    const auto after =
        std::upper_bound(resolved.begin(), resolved.end(), time + 0.001,
                         [](double t, const ResolvedChartBeat &beat) { return t < beat.time; });
    if (after == resolved.begin())
        return std::nullopt;
    auto target = after - 1;
    double offset = 0;
    // After the last beat there is no gap to measure, so the time stays on that beat.
    if (after != resolved.end()) {
        const double gap = after->time - target->time;
        // The distance to the next beat in rounded half-beat steps: with beats at 10.0 and 10.5 s,
        // 10.1 stays on the beat, 10.3 gets +0.5 and 10.4 goes to the next beat.
        const double halves = gap > 0 ? std::round(2 * (time - target->time) / gap) : 0;
        if (halves >= 2)
            target = after;
        else if (halves == 1)
            offset = 0.5;
    }
    const auto found = measureIndex.constFind(target->measureID);
    if (found == measureIndex.constEnd())
        return std::nullopt;
    return Position{*found, static_cast<double>(target->beatIndex) + offset};
}

} // namespace

std::optional<Position> position(double time, const std::vector<ResolvedChartBeat> &resolved,
                                 const std::vector<ChartMeasure> &measures)
{
    return positionIn(time, resolved, firstIndexById(measures));
}

void place(const std::vector<ChordsFile::Entry> &entries, ChartDocument &document)
{
    const std::vector<ResolvedChartBeat> resolved = document.sync.resolvedBeats(document.measures);
    const QHash<QUuid, std::size_t> measureIndex = firstIndexById(document.measures);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const ChordsFile::Entry &entry = entries[j];
        std::optional<Position> where;
        if (entry.time)
            where = positionIn(*entry.time, resolved, measureIndex);
        if (!where) {
            // With no measures, an entry without a position is skipped.
            if (document.measures.empty())
                continue;
            where = Position{std::min(j / 4, document.measures.size() - 1), static_cast<double>(j % 4)};
        }
        // A No Chord entry still counts in j, so later untimed entries keep their slots.
        if (ChordsFile::isNoChord(entry.symbol))
            continue;
        std::vector<ChartChord> &chords = document.measures[where->measureIndex].chords;
        // Counts the chord about to be added, so the throw comes before a bar goes over the limit;
        // chords placed by earlier entries stay in the document.
        ChartSizeError::check(ChartSizeError::Part::chordsInBar, chords.size() + 1,
                              SourceLimits::current().chordsPerBar);
        ChartChord chord;
        chord.beat = where->beat;
        chord.symbol = entry.symbol;
        chords.push_back(std::move(chord));
    }
}

void apply(const QUrl &chordsURL, ChartDocument &document)
{
    place(ChordsFile::readEntries(chordsURL.toLocalFile()), document);
}

} // namespace brisola::ChordTimeline
