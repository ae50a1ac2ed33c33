/*
 * Turns count-in times and chart beats into clicks on the click player's sample timeline.
 * placeClicks wraps each count-in time as an unaccented beat and passes both lists through
 * clicks() with the same window and latency. It then merges the results by offset and converts
 * each offset to a frame with framePosition, dropping any that overflow.
 */
#include "playback/PracticePlaybackPlanner.h"

#include <algorithm>
#include <cmath>

namespace brisola::PracticePlaybackPlanner {

std::optional<int64_t> framePosition(double seconds, double rate)
{
    // Truncation rounds toward zero, so 1.00001 s at 48000 Hz gives trunc(48000.48) = 48000.
    const double frames = std::trunc(seconds * rate);
    // 2^63 is exactly representable; anything at or past it (or NaN) would overflow the cast.
    if (!(frames > -9.2233720368547758e18 && frames < 9.2233720368547758e18))
        return std::nullopt;
    return int64_t(frames);
}

std::vector<PlacedPracticeClick> placeClicks(const std::vector<double> &preRollBeatTimes,
                                             const std::vector<PracticeBeat> &beats, double start, double end,
                                             double latency, double clickSampleRate)
{
    std::vector<PracticeBeat> countIn;
    countIn.reserve(preRollBeatTimes.size());
    for (double t : preRollBeatTimes)
        countIn.push_back({t, false});
    std::vector<ScheduledPracticeClick> plan = clicks(countIn, start, end, latency);
    const std::vector<ScheduledPracticeClick> beatClicks = clicks(beats, start, end, latency);
    plan.insert(plan.end(), beatClicks.begin(), beatClicks.end());
    // Count-in clicks were appended first, so the stable sort keeps them ahead of beat clicks that
    // share an offset.
    std::stable_sort(plan.begin(), plan.end(),
                     [](const auto &a, const auto &b) { return a.offset < b.offset; });

    std::vector<PlacedPracticeClick> placed;
    placed.reserve(plan.size());
    for (const ScheduledPracticeClick &click : plan)
        if (const auto frame = framePosition(click.offset, clickSampleRate))
            placed.push_back({*frame, click.isDownbeat});
    return placed;
}

} // namespace brisola::PracticePlaybackPlanner
