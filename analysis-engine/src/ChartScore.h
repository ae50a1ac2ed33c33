#pragma once

#include <string>
#include <vector>

namespace brisola::engine {

// A chord symbol on one beat of a bar, in the two forms the writers need.
struct ScoreChord {
    int beat = 0;
    std::string text; // as shown: "F#m7/C#", "6m", "N.C."
    int rootTpc = -1; // MuseScore tonal pitch class of the root; -1 when the text stands alone
    std::string name; // the quality part written beside the root ("m7"), or the whole text
    int bassTpc = -1;
};

struct ScoreBar {
    std::vector<ScoreChord> chords;
};

// The lead sheet as both the MSCX score and the PDF draw it.
struct ChartScore {
    std::string title;
    std::string subtitle;
    int fifths = 0;
    bool minor = false;
    int numerator = 4;
    int denominator = 4;
    std::vector<ScoreBar> bars;
    int barsPerLine = 4;
};

void writeMscx(const std::string &path, const ChartScore &score);
void writePdf(const std::string &path, const ChartScore &score);

} // namespace brisola::engine
