#pragma once

#include "ChartScore.h"

#include <QString>

#include <cstddef>

namespace brisola::bench {

// A score as the engine writes it, `bars` bars of four chords over and over, saved at `path`: the
// page the reader most often shows.
inline QString writeEngineScore(const QString &path, int bars)
{
    engine::ChartScore score;
    score.title = "Benchmark";
    score.bars.resize(static_cast<std::size_t>(bars));
    const char *chords[] = {"G", "Em7", "C/E", "D"};
    for (int i = 0; i < bars; ++i)
        score.bars[static_cast<std::size_t>(i)].chords.push_back({0, chords[i % 4], -1, chords[i % 4], -1});
    engine::writePdf(path.toStdString(), score);
    return path;
}

} // namespace brisola::bench
