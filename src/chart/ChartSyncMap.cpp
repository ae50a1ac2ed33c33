/*
 * Turns a chart's sync map into audio times for its beats, its pre-roll clicks and its measure
 * spans. Each beat's raw base time is moved by the global offset plus a per-measure correction. An
 * anchor fixes the correction at its measure (audio time minus that measure's earliest raw beat),
 * and measures between anchors are interpolated linearly by position. resolvedBeats is the base of
 * the other two methods, which recompute it on each call, and it keeps resolved times rising by at
 * least 1 ms.
 */
#include "chart/ChartDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace brisola {

namespace {

// One anchor's correction in seconds, keyed by its measure's position in the measure list.
struct Correction {
    std::size_t index;
    double correction;
};

// Measure id to its position; a repeated id keeps its first position.
std::unordered_map<QUuid, std::size_t> measureIndex(const std::vector<ChartMeasure> &measures)
{
    std::unordered_map<QUuid, std::size_t> index;
    index.reserve(measures.size());
    for (std::size_t i = 0; i < measures.size(); ++i)
        index.emplace(measures[i].id, i);
    return index;
}

// Linear in measure position between anchors, constant before the first and after the last.
double correctionFor(std::size_t i, const std::vector<Correction> &pairs)
{
    // With no anchors there is no correction, so beats keep their raw times plus the global
    // offset.
    if (pairs.empty())
        return 0;
    if (i <= pairs.front().index)
        return pairs.front().correction;
    if (i >= pairs.back().index)
        return pairs.back().correction;
    for (std::size_t j = 0; j + 1 < pairs.size(); ++j) {
        const Correction &a = pairs[j];
        const Correction &b = pairs[j + 1];
        if (a.index <= i && i <= b.index) {
            // Clamped to 1 so two anchors on one measure cannot divide by zero. Example: anchors
            // at measure 0 (+0.2 s) and measure 4 (+0.6 s) give measure 2 a correction of 0.2 +
            // 2/4 × 0.4 = 0.4 s.
            const double span =
                std::max<double>(static_cast<double>(b.index) - static_cast<double>(a.index), 1.0);
            const double position = static_cast<double>(i) - static_cast<double>(a.index);
            return a.correction + position / span * (b.correction - a.correction);
        }
    }
    return pairs.back().correction; // not reached: the pairs are sorted by index
}

} // namespace

std::vector<ResolvedChartBeat> ChartSyncMap::resolvedBeats(const std::vector<ChartMeasure> &measures) const
{
    const auto index = measureIndex(measures);

    std::unordered_map<QUuid, double> baseTimes; // earliest raw beat of each measure
    baseTimes.reserve(index.size());
    for (const ChartBeat &beat : beats) {
        // try_emplace keeps the first value seen; the check after it lowers that value to the
        // smallest raw time of the measure.
        auto [it, inserted] = baseTimes.try_emplace(beat.measureID, beat.baseTime);
        if (!inserted && beat.baseTime < it->second)
            it->second = beat.baseTime;
    }

    std::vector<Correction> pairs;
    for (const ChartSyncAnchor &anchor : anchors) {
        const auto position = index.find(anchor.measureID);
        const auto base = baseTimes.find(anchor.measureID);
        // An anchor on a measure that is not in the list, or that has no beats, is ignored.
        if (position == index.end() || base == baseTimes.end())
            continue;
        pairs.push_back({position->second, anchor.audioTime - base->second});
    }
    // Stable, so anchors on the same measure stay in anchor order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Correction &a, const Correction &b) { return a.index < b.index; });

    std::vector<const ChartBeat *> sorted;
    sorted.reserve(beats.size());
    for (const ChartBeat &beat : beats)
        sorted.push_back(&beat);
    // Beats are resolved in raw time order, not measure order, so the 1 ms floor below follows
    // time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChartBeat *a, const ChartBeat *b) { return a->baseTime < b->baseTime; });

    // Corrections are per measure; compute each once.
    std::vector<double> corrections(measures.size(), std::numeric_limits<double>::quiet_NaN());

    std::vector<ResolvedChartBeat> resolved;
    resolved.reserve(sorted.size());
    // lowest() lets the first beat keep its candidate time unchanged.
    double previous = std::numeric_limits<double>::lowest();
    for (const ChartBeat *beat : sorted) {
        const auto position = index.find(beat->measureID);
        // Beats of a measure not in the list are dropped and do not raise the floor.
        if (position == index.end())
            continue;
        double &correction = corrections[position->second];
        // NaN marks a measure not computed yet, so each measure interpolates once however many
        // beats it has.
        if (std::isnan(correction))
            correction = correctionFor(position->second, pairs);
        const double candidate = globalOffset + beat->baseTime + correction;
        // Keeps times strictly rising: a beat that would land at or before the previous one moves
        // to 1 ms after it, e.g. 4.000 after 3.9995 becomes 4.0005.
        const double time = std::max(candidate, previous + 0.001);
        resolved.push_back({beat->id, beat->measureID, beat->beatIndex, time, beat->isDownbeat});
        previous = time;
    }
    return resolved;
}

std::vector<double> ChartSyncMap::resolvedPreRollBeatTimes(const std::vector<ChartMeasure> &measures) const
{
    // The beat with the smallest raw time; on a tie, the first such beat.
    const ChartBeat *earliest = nullptr;
    for (const ChartBeat &beat : beats) {
        if (!earliest || beat.baseTime < earliest->baseTime)
            earliest = &beat;
    }
    const auto resolved = resolvedBeats(measures);
    // Clicks move by as much as the first resolved beat moved from the earliest raw time; with
    // nothing resolved, by the global offset alone.
    const double shift =
        earliest && !resolved.empty() ? resolved.front().time - earliest->baseTime : globalOffset;

    std::vector<double> times;
    times.reserve(preRollBeatTimes.size());
    for (double raw : preRollBeatTimes) {
        const double time = raw + shift;
        // Clicks that would fall before the audio start, or are NaN, sit at 0 s, so several may
        // share it.
        times.push_back(std::isnan(time) || time < 0 ? 0.0 : time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::optional<ChartTimeRange> ChartSyncMap::timeRange(const QUuid &measureID,
                                                      const std::vector<ChartMeasure> &measures,
                                                      std::optional<double> duration) const
{
    const auto resolved = resolvedBeats(measures);
    if (resolved.empty())
        return std::nullopt;

    std::unordered_map<QUuid, double> firstTimes; // first resolved beat of each measure
    std::vector<double> ownTimes;                 // the requested measure's beats, resolved order
    for (const ResolvedChartBeat &beat : resolved) {
        // The first resolved beat of each measure; resolved beats are in time order, so it is that
        // measure's earliest time.
        firstTimes.try_emplace(beat.measureID, beat.time);
        if (beat.measureID == measureID)
            ownTimes.push_back(beat.time);
    }
    if (ownTimes.empty())
        return std::nullopt;
    const double start = ownTimes.front();

    const auto position = std::find_if(measures.begin(), measures.end(),
                                       [&](const ChartMeasure &m) { return m.id == measureID; });
    if (position == measures.end())
        return std::nullopt;

    // The end is the start of the next measure in list order that has resolved beats; measures
    // without beats are skipped.
    std::optional<double> nextStart;
    for (auto it = std::next(position); it != measures.end(); ++it) {
        const auto found = firstTimes.find(it->id);
        if (found != firstTimes.end()) {
            nextStart = found->second;
            break;
        }
    }

    std::optional<double> step;
    // The smallest positive gap between this measure's beats serves as its beat length.
    for (std::size_t i = 1; i < ownTimes.size(); ++i) {
        const double difference = ownTimes[i] - ownTimes[i - 1];
        if (difference > 0 && (!step || difference < *step))
            step = difference;
    }

    // A measure with no later timed measure ends at the audio duration if given, else one beat
    // length per beat, e.g. four beats 0.5 s apart from 10.0 s end at 12.0 s; with no gap to
    // measure, 0.5 s per beat.
    double end;
    if (nextStart)
        end = *nextStart;
    else if (duration)
        end = *duration;
    else
        end = start + step.value_or(0.5) * static_cast<double>(std::max<std::size_t>(ownTimes.size(), 1));
    // A NaN duration must not slip past the lower bound either.
    if (!(end >= start + 0.001))
        end = start + 0.001;
    return ChartTimeRange{start, end};
}

} // namespace brisola
