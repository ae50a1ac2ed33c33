/*
 * Scores estimates against ground truth. Event times are paired greedily by matchedOffsets, which
 * fMeasure also uses to count hits. Chords are compared by sampling both lists on a 10 ms grid.
 * Signals are measured by energy, either against a reference (sdr) or alone (levelDb).
 */
#include "Scores.h"

#include <algorithm>
#include <cmath>

namespace brisola::bench {

namespace {

// Drops every time before 5 s, so the opening seconds neither score nor count against either list.
void trimFirstFiveSeconds(std::vector<double> &times)
{
    std::erase_if(times, [](double t) { return t < 5.0; });
}

} // namespace

std::vector<double> matchedOffsets(std::vector<double> reference, std::vector<double> estimate, double window,
                                   bool trim)
{
    if (trim) {
        trimFirstFiveSeconds(reference);
        trimFirstFiveSeconds(estimate);
    }
    std::sort(reference.begin(), reference.end());
    std::sort(estimate.begin(), estimate.end());
    // Both lists are sorted and the window is smaller than half their spacing, so a greedy match is maximal.
    std::vector<double> offsets;
    std::size_t i = 0, j = 0;
    while (i < reference.size() && j < estimate.size()) {
        // Positive d means the estimate is late. Example with window 0.07, reference {1.0, 2.0}
        // and estimate {0.5, 1.03}: d = -0.5 skips the early estimate, d = 0.03 matches, and 2.0
        // stays unmatched, giving {0.03}.
        double d = estimate[j] - reference[i];
        if (std::abs(d) <= window) {
            offsets.push_back(d);
            ++i;
            ++j;
        } else if (d < 0) {
            ++j;
        } else {
            ++i;
        }
    }
    return offsets;
}

double fMeasure(std::vector<double> reference, std::vector<double> estimate, double window, bool trim)
{
    if (trim) {
        trimFirstFiveSeconds(reference);
        trimFirstFiveSeconds(estimate);
    }
    // Trimming is done here, so the nested call passes false; a list left empty scores 0.
    if (reference.empty() || estimate.empty())
        return 0;
    const double hits = static_cast<double>(matchedOffsets(reference, estimate, window, false).size());
    double p = hits / static_cast<double>(estimate.size());
    double r = hits / static_cast<double>(reference.size());
    // Example: 8 hits with 10 estimates and 16 references gives p 0.8, r 0.5 and F = 0.8 / 1.3,
    // about 0.615.
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

double mirexKeyScore(int refTonic, bool refMinor, int estTonic, bool estMinor)
{
    if (refTonic == estTonic && refMinor == estMinor)
        return 1.0;
    // Tonics are pitch classes 0..11, and adding 12 keeps the left operand of % non-negative.
    if (refMinor == estMinor && (estTonic - refTonic + 12) % 12 == 7)
        return 0.5;
    // A C major reference (0) against an A minor estimate (9) gives (0 - 9 + 12) % 12 = 3.
    if (!refMinor && estMinor && (refTonic - estTonic + 12) % 12 == 3)
        return 0.3;
    if (refMinor && !estMinor && (estTonic - refTonic + 12) % 12 == 3)
        return 0.3;
    if (refTonic == estTonic && refMinor != estMinor)
        return 0.2;
    return 0.0;
}

namespace {

// Semitone set of a chord as a 12-bit mask, relative to its root.
unsigned bitmap(const std::string &quality)
{
    unsigned bits = 0;
    for (int i : intervalsOf(quality))
        bits |= 1u << i;
    return bits;
}

const TruthChord *at(const std::vector<TruthChord> &chords, double t)
{
    // The first chord whose half-open span [start, end) holds t wins. A time outside every chord
    // yields null, which chordRecall treats as no chord.
    for (const auto &c : chords)
        if (t >= c.start && t < c.end)
            return &c;
    return nullptr;
}

} // namespace

ChordScore chordRecall(const std::vector<TruthChord> &reference, const std::vector<TruthChord> &estimate,
                       double duration, bool sevenths)
{
    ChordScore s;
    const double step = 0.01;
    // Each 10 ms sample adds its step, so a 30 s song takes about 3000 samples.
    for (double t = 0; t < duration; t += step) {
        const TruthChord *ref = at(reference, t);
        const TruthChord *est = at(estimate, t);
        int refRoot = ref ? ref->root : -1;
        int estRoot = est ? est->root : -1;
        if (refRoot < 0) {
            // A stretch without harmony counts in both vocabularies.
            s.total += step;
            s.correct += estRoot < 0 ? step : 0;
            continue;
        }
        unsigned rb = bitmap(ref->quality), eb = estRoot >= 0 ? bitmap(est->quality) : 0;
        if (!sevenths) {
            rb &= 0xFF; // the triad part: semitones 0..7
            eb &= 0xFF;
            // A reference outside the vocabulary is skipped and adds to neither total nor correct.
            if (rb != bitmap("maj") && rb != bitmap("min"))
                continue;
        } else if (rb != bitmap("maj") && rb != bitmap("min") && rb != bitmap("7") && rb != bitmap("maj7") &&
                   rb != bitmap("min7")) {
            continue;
        }
        s.total += step;
        // An estimate with no chord has root -1 and mask 0, so it always misses here.
        s.correct += (estRoot == refRoot && eb == rb) ? step : 0;
    }
    return s;
}

double sdr(const std::vector<float> &reference, const std::vector<float> &estimate)
{
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // A shorter estimate is padded with zeros, and samples past the reference's length are
        // ignored.
        double e = i < estimate.size() ? estimate[i] : 0.0;
        signal += static_cast<double>(reference[i]) * reference[i];
        error += (reference[i] - e) * (reference[i] - e);
    }
    // The 1e-12 terms keep the log finite for a silent reference or an exact estimate. Example:
    // error energy a hundredth of the signal gives 20 dB.
    return 10 * std::log10((signal + 1e-12) / (error + 1e-12));
}

double levelDb(const std::vector<float> &signal)
{
    double sum = 0;
    for (float x : signal)
        sum += static_cast<double>(x) * x;
    // Dividing by at least 1 covers an empty buffer, and the 1e-20 floor makes silence read -200
    // dB. A signal of constant magnitude 1 reads 0 dB.
    return 10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, signal.size())) + 1e-20);
}

} // namespace brisola::bench
