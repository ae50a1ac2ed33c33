#pragma once

#include "chart/ChartDocument.h"
#include "chart/ChordsFile.h"

#include <QUrl>

#include <cstddef>
#include <optional>
#include <vector>

namespace brisola {

// Places the timed entries of a chords file on the beats of a chart whose measures and sync map
// are final.
namespace ChordTimeline {

struct Position {
    std::size_t measureIndex = 0;
    double beat = 0; // a whole beat or a whole beat plus 0.5

    friend bool operator==(const Position &, const Position &) = default;
};

// The nearest half beat at or after the beat sounding at `time` (1 ms early still counts);
// none before the first beat or when the beat's measure is not in `measures`.
std::optional<Position> position(double time, const std::vector<ResolvedChartBeat> &resolved,
                                 const std::vector<ChartMeasure> &measures);

// Appends one chord per entry: at its time's position, else four entries a measure by index.
// "No Chord" entries keep their index but add nothing. Throws ChartSizeError when a bar would hold
// more chords than a bar may.
void place(const std::vector<ChordsFile::Entry> &entries, ChartDocument &document);

// The file's entries placed; an unreadable file adds nothing.
void apply(const QUrl &chordsURL, ChartDocument &document);

} // namespace ChordTimeline
} // namespace brisola
