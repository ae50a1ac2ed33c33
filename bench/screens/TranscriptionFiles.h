#pragma once

#include "ChartScore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace brisola::bench {

// What the engine leaves in a project folder for a song of `score.bars` in 4/4 at 120 BPM, each bar
// `barSeconds` long: the score as MSCX and PDF named after its title, the chords at their times
// ("<seconds> <chord>" lines) and the beat grid.
inline void writeTranscriptionFiles(const QString &folder, const engine::ChartScore &score,
                                    const QByteArray &chordLines, double barSeconds)
{
    const auto bars = int(score.bars.size());
    nlohmann::json beats = nlohmann::json::array(), downbeats = nlohmann::json::array();
    for (int bar = 0; bar < bars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            const double t = bar * barSeconds + beat * barSeconds / 4;
            beats.push_back({{"t", t}});
            if (beat == 0)
                downbeats.push_back({{"t", t}});
        }
    }
    const std::string base = QDir(folder).filePath(QString::fromStdString(score.title)).toStdString();
    engine::writeMscx(base + ".mscx", score);
    engine::writePdf(base + ".pdf", score);
    QFile chordsFile(QString::fromStdString(base + " Chords.txt"));
    if (chordsFile.open(QIODevice::WriteOnly))
        chordsFile.write(chordLines);
    const nlohmann::json metro{{"duration", bars * barSeconds},
                               {"bpm", 120.0},
                               {"beats", beats},
                               {"downbeats", downbeats},
                               {"time_signatures", {{{"signature", "4/4"}, {"t", 0.0}}}}};
    QFile metroFile(QString::fromStdString(base + " Metro.json"));
    if (metroFile.open(QIODevice::WriteOnly))
        metroFile.write(QByteArray::fromStdString(metro.dump(1) + "\n"));
}

} // namespace brisola::bench
