#pragma once

#include "chart/ChartDocument.h"

#include <cstdint>
#include <vector>

namespace brisola {

// A beat grid read from a tempo file or synthesized from a BPM, before it is laid onto a chart.
struct DetectedBeatGrid {
    struct Measure {
        double start = 0;          // the bar's first beat
        double end = 0;            // the next bar's start; an estimate for the last bar
        std::vector<double> beats; // ascending, the first equal to `start`
        std::int64_t numerator = 4;
        std::int64_t denominator = 4;

        friend bool operator==(const Measure &, const Measure &) = default;
    };

    ChartSyncMap::Source source = ChartSyncMap::Source::unavailable;
    std::vector<Measure> measures;        // in time order
    std::vector<double> preRollBeatTimes; // count-in beats before the first bar, ascending

    friend bool operator==(const DetectedBeatGrid &, const DetectedBeatGrid &) = default;
};

} // namespace brisola
