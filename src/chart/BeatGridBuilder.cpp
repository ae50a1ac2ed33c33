/*
 * Turns a tempo file's beat and downbeat times, or a bare BPM, into bars, then maps those bars
 * onto a chart's measures as per-beat times. load reads the file, or without one synthesizes
 * evenly spaced bars from BPM and duration. loadBytes parses and cleans the times, gridFromBeats
 * groups real beats into bars from the first downbeat, and apply turns the grid into ChartBeats.
 * Bar and beat counts are passed to ChartSizeError::check against SourceLimits before the large
 * vectors are built.
 */
#include "chart/BeatGridBuilder.h"

#include "chart/BeatGridError.h"
#include "chart/ChartFileError.h"
#include "chart/ChartSizeError.h"
#include "chart/TempoFile.h"
#include "core/SourceLimits.h"

#include <algorithm>
#include <cmath>

namespace brisola::BeatGridBuilder {

namespace {

using Source = ChartSyncMap::Source;

// Tempo and duration come from files and user folders; absurd values count as absent so that a
// hostile file cannot make us build millions of bars.
std::optional<std::int64_t> usableBPM(std::optional<std::int64_t> bpm)
{
    // Accepts 1 to 1000 inclusive; 0, negatives and 1001 become absent.
    if (bpm && *bpm >= 1 && *bpm <= 1000)
        return bpm;
    return std::nullopt;
}

std::optional<double> usableDuration(std::optional<double> duration)
{
    // Negative, infinite and NaN durations become absent; zero is kept.
    if (duration && std::isfinite(*duration) && *duration >= 0)
        return duration;
    return std::nullopt;
}

std::int64_t meterPart(std::int64_t value)
{
    // A meter of 0/0 becomes 1/1, and a part above maxMeterPart is cut down to it.
    return std::clamp<std::int64_t>(value, 1, maxMeterPart);
}

std::vector<TimeSignatureEntry> timeSignatures(const nlohmann::json *value)
{
    std::vector<TimeSignatureEntry> entries;
    if (!value || !value->is_array())
        return entries;
    for (const nlohmann::json &element : *value) {
        const nlohmann::json *signature = TempoFile::member(&element, "signature");
        if (!signature || !signature->is_string())
            continue;
        const auto pieces = TempoFile::signaturePieces(signature->get_ref<const std::string &>());
        // A signature that splits into fewer than two pieces, or whose pieces are not whole
        // numbers, is skipped rather than guessed.
        if (pieces.size() < 2)
            continue;
        const auto numerator = TempoFile::wholeNumber(pieces[0]);
        const auto denominator = TempoFile::wholeNumber(pieces[1]);
        if (!numerator || !denominator)
            continue;
        // A time that is not a number cannot be ordered; it counts as missing.
        std::optional<double> time = TempoFile::number(TempoFile::member(&element, "t"), true);
        // Falls back from "t" to "time" and finally to 0, so an untimed signature sorts to the
        // front.
        if (!time || std::isnan(*time))
            time = TempoFile::number(TempoFile::member(&element, "time"), true);
        if (!time || std::isnan(*time))
            time = 0.0;
        entries.push_back({*time, *numerator, *denominator});
    }
    // A stable sort keeps file order among equal times; gridFromBeats uses only the first entry.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const TimeSignatureEntry &a, const TimeSignatureEntry &b) { return a.time < b.time; });
    return entries;
}

DetectedBeatGrid fallback(std::optional<std::int64_t> bpm, std::optional<double> duration)
{
    if (!bpm)
        return {};
    // Without a usable BPM there is no grid at all; a missing duration still yields one 4/4 bar,
    // since total is at least one bar.
    return synthesizedGrid(*bpm, duration.value_or(0), 4, 4);
}

} // namespace

std::vector<double> uniqueSorted(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::vector<double> kept;
    kept.reserve(times.size());
    for (const double time : times) {
        // Each time is compared with the last kept one: 1.0, 1.00005, 1.2 keeps 1.0 and 1.2.
        if (kept.empty() || time > kept.back() + 0.0001)
            kept.push_back(time);
    }
    return kept;
}

DetectedBeatGrid load(const std::optional<QUrl> &metroURL, std::optional<std::int64_t> bpm,
                      std::optional<double> duration)
{
    if (!metroURL)
        return fallback(usableBPM(bpm), usableDuration(duration));
    // The read is capped at the tempo file byte limit.
    return loadBytes(readWholeFile(metroURL->toLocalFile(), SourceLimits::current().tempoFileBytes), bpm,
                     duration);
}

DetectedBeatGrid loadBytes(const QByteArray &bytes, std::optional<std::int64_t> bpm,
                           std::optional<double> duration)
{
    bpm = usableBPM(bpm);
    duration = usableDuration(duration);
    const nlohmann::json top = TempoFile::parse(bytes);
    if (!top.is_object())
        throw BeatGridError(BeatGridError::Code::invalidJSON);
    const nlohmann::json &payload = TempoFile::payload(top);
    // The file's own duration wins; the caller's only fills in when the file has none.
    std::optional<double> fileDuration = TempoFile::duration(top, true);
    if (!fileDuration)
        fileDuration = duration;
    // A time beyond a day of audio is junk, and would pad the last bar out to infinity.
    const auto plausible = [](std::vector<double> times) {
        std::erase_if(times, [](double t) { return t > maxSynthesizedSeconds; });
        return times;
    };
    const std::vector<double> beats =
        uniqueSorted(plausible(TempoFile::lenientTimes(TempoFile::member(&payload, "beats"))));
    const std::vector<double> downbeats =
        uniqueSorted(plausible(TempoFile::lenientTimes(TempoFile::member(&payload, "downbeats"))));
    // Downbeats only choose where the first bar starts; every later bar line comes from counting
    // beats.
    if (!beats.empty()) {
        const std::optional<double> firstDownbeat =
            downbeats.empty() ? std::nullopt : std::optional<double>(downbeats.front());
        return gridFromBeats(beats, firstDownbeat,
                             timeSignatures(TempoFile::member(&payload, "time_signatures")), fileDuration);
    }
    // A file with no plausible beats is treated as if there were no file.
    return fallback(bpm, duration);
}

DetectedBeatGrid gridFromBeats(const std::vector<double> &beats, std::optional<double> firstDownbeat,
                               const std::vector<TimeSignatureEntry> &signatures,
                               std::optional<double> duration)
{
    ChartSizeError::check(ChartSizeError::Part::beats, beats.size(), SourceLimits::current().chartBeats);
    DetectedBeatGrid grid;
    grid.source = firstDownbeat ? Source::detectedDownbeats : Source::detectedBeats;

    std::size_t startIndex = 0;
    if (firstDownbeat) {
        // The 1 ms tolerance lets a beat just before the downbeat match it, e.g. beat 2.0 for
        // downbeat 2.0005. If every beat is earlier, bars start from the first beat.
        const auto found = std::find_if(beats.begin(), beats.end(),
                                        [&](double beat) { return beat >= *firstDownbeat - 0.001; });
        startIndex = found == beats.end() ? 0 : static_cast<std::size_t>(found - beats.begin());
    }

    const std::int64_t numerator = signatures.empty() ? 4 : meterPart(signatures.front().numerator);
    const std::int64_t denominator = signatures.empty() ? 4 : meterPart(signatures.front().denominator);

    // The median positive gap is the typical beat length. For example, beats 0, 0.5, 1.0, 1.6 give
    // gaps 0.5, 0.5, 0.6 and typical 0.5; with fewer than two distinct beats it stays 0.5.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        if (beats[i] - beats[i - 1] > 0)
            gaps.push_back(beats[i] - beats[i - 1]);
    }
    double typical = 0.5;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        typical = gaps[gaps.size() / 2];
    }

    const auto count = static_cast<std::size_t>(numerator);
    for (std::size_t first = startIndex; first < beats.size(); first += count) {
        DetectedBeatGrid::Measure bar;
        bar.numerator = numerator;
        bar.denominator = denominator;
        const std::size_t last = std::min(first + count, beats.size());
        bar.beats.assign(beats.begin() + static_cast<std::ptrdiff_t>(first),
                         beats.begin() + static_cast<std::ptrdiff_t>(last));
        const double lastReal = bar.beats.back();
        // A short last bar is padded at the typical spacing: in 4/4 with typical 0.5, real beats
        // 10 and 10.5 gain 11 and 11.5.
        for (std::size_t k = 1; bar.beats.size() < count; ++k)
            bar.beats.push_back(lastReal + typical * static_cast<double>(k));
        bar.start = bar.beats.front();
        // A bar ends at the next bar's first beat. The last bar ends at the later of the duration
        // and one typical gap after its last beat, e.g. 12.0 for the padded bar above with no
        // duration.
        bar.end =
            last < beats.size() ? beats[last] : std::max(duration.value_or(0), bar.beats.back() + typical);
        // Keeps every bar at least 1 ms long.
        if (bar.end < bar.start + 0.001)
            bar.end = bar.start + 0.001;
        grid.measures.push_back(std::move(bar));
    }
    // Beats before the first downbeat become pre-roll, not a bar.
    grid.preRollBeatTimes.assign(beats.begin(), beats.begin() + static_cast<std::ptrdiff_t>(startIndex));
    return grid;
}

DetectedBeatGrid synthesizedGrid(std::int64_t bpm, double duration, std::int64_t numerator,
                                 std::int64_t denominator)
{
    // For example, 120 BPM in 4/4 over 10 s gives beat 0.5, bar 2.0 and five bars.
    const double beat = 60.0 / static_cast<double>(std::max<std::int64_t>(bpm, 1));
    const std::int64_t beatsPerBar = std::max<std::int64_t>(numerator, 1);
    const double barLength = beat * static_cast<double>(beatsPerBar);
    if (!std::isfinite(duration))
        duration = 0;
    // Total covers at least one bar, and at most maxSynthesizedSeconds unless a single bar is
    // longer.
    const double total = std::min(std::max(duration, barLength), std::max(maxSynthesizedSeconds, barLength));
    const auto barCount = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(total / barLength)), 1);
    // Counted before anything is built: a day at 1000 BPM would otherwise be 360,000 bars.
    const SourceLimits &limits = SourceLimits::current();
    ChartSizeError::check(ChartSizeError::Part::bars, static_cast<std::size_t>(barCount), limits.chartBars);
    ChartSizeError::check(ChartSizeError::Part::beats, static_cast<std::size_t>(barCount * beatsPerBar),
                          limits.chartBeats);

    DetectedBeatGrid grid;
    grid.source = Source::synthesizedBPM;
    grid.measures.reserve(static_cast<std::size_t>(barCount));
    for (std::int64_t i = 0; i < barCount; ++i) {
        DetectedBeatGrid::Measure bar;
        bar.start = barLength * static_cast<double>(i);
        // Only the last bar's end is cut at total; its beats keep full spacing, so 120 BPM over 9
        // s gives a last bar 8 to 9 with beats 8, 8.5, 9, 9.5.
        bar.end = std::min(bar.start + barLength, total);
        bar.numerator = numerator;
        bar.denominator = denominator;
        bar.beats.reserve(static_cast<std::size_t>(beatsPerBar));
        for (std::int64_t j = 0; j < beatsPerBar; ++j)
            bar.beats.push_back(bar.start + beat * static_cast<double>(j));
        grid.measures.push_back(std::move(bar));
    }
    return grid;
}

ChartSyncMap apply(const DetectedBeatGrid &grid, std::vector<ChartMeasure> &measures,
                   std::optional<std::int64_t> fallbackBPM)
{
    // The bars and beats the chart would get, counted before any is added.
    const SourceLimits &limits = SourceLimits::current();
    // Grid bars set the meter and times of the first measures. Measures past the grid keep their
    // numerator and get that many beats, and an empty grid bar still counts one beat.
    const std::size_t barCount = std::max(measures.size(), grid.measures.size());
    ChartSizeError::check(ChartSizeError::Part::bars, barCount, limits.chartBars);
    std::size_t beatCount = 0;
    for (std::size_t p = 0; p < barCount; ++p) {
        if (p < grid.measures.size())
            beatCount += std::max<std::size_t>(grid.measures[p].beats.size(), 1);
        else
            beatCount += static_cast<std::size_t>(std::max<std::int64_t>(measures[p].numerator, 1));
    }
    ChartSizeError::check(ChartSizeError::Part::beats, beatCount, limits.chartBeats);

    // Missing measures are appended with 1-based numbers that follow the grid bar index.
    for (std::size_t i = measures.size(); i < grid.measures.size(); ++i) {
        ChartMeasure measure;
        measure.number = static_cast<std::int64_t>(i) + 1;
        measure.numerator = grid.measures[i].numerator;
        measure.denominator = grid.measures[i].denominator;
        measures.push_back(std::move(measure));
    }

    ChartSyncMap map;
    map.source = grid.source;
    if (measures.empty())
        return map;

    fallbackBPM = usableBPM(fallbackBPM);
    // Measures past the grid continue from the end of its last bar, at the fallback tempo or at
    // 0.5 s per beat without one.
    double cursor = grid.measures.empty() ? 0 : grid.measures.back().end;
    const double step = fallbackBPM ? 60.0 / static_cast<double>(*fallbackBPM) : 0.5;

    std::vector<double> times;
    for (std::size_t p = 0; p < measures.size(); ++p) {
        ChartMeasure &measure = measures[p];
        times.clear();
        if (p < grid.measures.size()) {
            const DetectedBeatGrid::Measure &bar = grid.measures[p];
            measure.numerator = bar.numerator;
            measure.denominator = bar.denominator;
            if (bar.beats.empty())
                times.push_back(bar.start);
            else
                times = bar.beats;
        } else {
            const std::int64_t count = std::max<std::int64_t>(measure.numerator, 1);
            for (std::int64_t k = 0; k < count; ++k)
                times.push_back(cursor + step * static_cast<double>(k));
            cursor += step * static_cast<double>(count);
        }
        for (std::size_t k = 0; k < times.size(); ++k) {
            ChartBeat beat;
            beat.measureID = measure.id;
            beat.beatIndex = static_cast<std::int64_t>(k);
            beat.baseTime = times[k];
            // Only each measure's first beat is a downbeat. For example, a 3/4 measure past the
            // grid at cursor 4.0 with step 0.5 gets 4.0, 4.5 and 5.0, and the cursor moves to 5.5.
            beat.isDownbeat = k == 0;
            map.beats.push_back(std::move(beat));
        }
    }
    map.preRollBeatTimes = grid.preRollBeatTimes;
    return map;
}

} // namespace brisola::BeatGridBuilder
