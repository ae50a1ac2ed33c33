#pragma once

#include "MidiSong.h"

#include <vector>

namespace brisola::bench {

// Metric definitions follow mir_eval's.
double fMeasure(std::vector<double> reference, std::vector<double> estimate, double window,
                bool trimFirstFiveSeconds);
// For each reference time matched within the window (as fMeasure matches them), the estimate's offset from it
// in seconds, late positive.
std::vector<double> matchedOffsets(std::vector<double> reference, std::vector<double> estimate, double window,
                                   bool trimFirstFiveSeconds);
double mirexKeyScore(int refTonic, bool refMinor, int estTonic, bool estMinor);

// Duration-weighted chord symbol recall on the "majmin" or "sevenths" vocabulary (bass ignored).
struct ChordScore {
    double correct = 0;
    double total = 0;
};
ChordScore chordRecall(const std::vector<TruthChord> &reference, const std::vector<TruthChord> &estimate,
                       double duration, bool sevenths);

double sdr(const std::vector<float> &reference, const std::vector<float> &estimate);
// Mean-square level in dB of full scale.
double levelDb(const std::vector<float> &signal);

} // namespace brisola::bench
