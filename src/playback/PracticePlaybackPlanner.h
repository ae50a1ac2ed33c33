#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace brisola {

// One beat as the practice player needs it: its time on the audio file's timeline and whether
// it is a downbeat. The chart's resolved beats map onto this one to one.
struct PracticeBeat {
    double time = 0;
    bool isDownbeat = false;
    bool operator==(const PracticeBeat &) const = default;
};

// One click of the practice player's plan: seconds after the click player starts, the pitch
// unit's latency included.
struct ScheduledPracticeClick {
    double offset = 0;
    bool isDownbeat = false;
    bool operator==(const ScheduledPracticeClick &) const = default;
};

// A click placed on the click player's timeline.
struct PlacedPracticeClick {
    int64_t sampleTime = 0;
    bool isDownbeat = false;
    bool operator==(const PlacedPracticeClick &) const = default;
};

namespace PracticePlaybackPlanner {

// The beats inside start - 0.0001 <= t < end - 0.0001, in input order. Any beat type with `time`
// and `isDownbeat` works (the chart's resolved beats included).
template <typename Beats>
std::vector<ScheduledPracticeClick> clicks(const Beats &beats, double start, double end, double latency)
{
    std::vector<ScheduledPracticeClick> result;
    for (const auto &beat : beats) {
        const double t = beat.time;
        if (t >= start - 0.0001 && t < end - 0.0001)
            result.push_back({latency + (t - start > 0 ? t - start : 0.0), bool(beat.isDownbeat)});
    }
    return result;
}

// Count-in clicks (never accented) and beat clicks of the window, in ascending offset with the
// count-in first on ties, each at trunc(offset × clickSampleRate). A click whose sample time does
// not fit a 64-bit frame count is left out.
std::vector<PlacedPracticeClick> placeClicks(const std::vector<double> &preRollBeatTimes,
                                             const std::vector<PracticeBeat> &beats, double start, double end,
                                             double latency, double clickSampleRate);

// trunc(seconds × rate) when it is a representable frame number, else none.
std::optional<int64_t> framePosition(double seconds, double rate);

} // namespace PracticePlaybackPlanner

} // namespace brisola
