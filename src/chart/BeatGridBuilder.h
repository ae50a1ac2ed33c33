#pragma once

#include "chart/ChartDocument.h"
#include "chart/DetectedBeatGrid.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace brisola {

// Reads the engine's tempo file into a beat grid (or synthesizes one from a BPM) and lays a grid
// onto a chart's measures.
namespace BeatGridBuilder {

// Longest audio a synthesized grid covers; a larger duration is cut to it (and is then still far
// more than a chart holds).
inline constexpr double maxSynthesizedSeconds = 24 * 60 * 60;
// Time signature parts read from a file are kept within this range.
inline constexpr std::int64_t maxMeterPart = 64;

// Throws ChartFileError (unreadable file), nlohmann::json::parse_error (malformed JSON or a bare
// scalar) or BeatGridError (a top level that is not an object). Without a usable tempo file the
// grid is synthesized from `bpm` (1 ... 1000), else it is empty with source `unavailable`. A grid
// of more bars or beats than a chart holds throws ChartSizeError before it is built.
DetectedBeatGrid load(const std::optional<QUrl> &metroURL, std::optional<std::int64_t> bpm,
                      std::optional<double> duration);

// The same rules on the file's bytes.
DetectedBeatGrid loadBytes(const QByteArray &bytes, std::optional<std::int64_t> bpm,
                           std::optional<double> duration);

// An evenly spaced grid of bars of `numerator` beats at `bpm` covering `duration`.
DetectedBeatGrid synthesizedGrid(std::int64_t bpm, double duration, std::int64_t numerator,
                                 std::int64_t denominator);

// Bars from ascending beat times: `firstDownbeat` picks where bar 1 starts; one meter for all.
struct TimeSignatureEntry {
    double time = 0;
    std::int64_t numerator = 4;
    std::int64_t denominator = 4;
};
DetectedBeatGrid gridFromBeats(const std::vector<double> &beats, std::optional<double> firstDownbeat,
                               const std::vector<TimeSignatureEntry> &signatures,
                               std::optional<double> duration);

// Sorted ascending, values within 0.1 ms of the last kept one dropped.
std::vector<double> uniqueSorted(std::vector<double> times);

// Gives every measure its beats (appending measures for extra bars, taking the grid's meters) and
// returns the chart's sync map. Never fails.
ChartSyncMap apply(const DetectedBeatGrid &grid, std::vector<ChartMeasure> &measures,
                   std::optional<std::int64_t> fallbackBPM);

} // namespace BeatGridBuilder
} // namespace brisola
