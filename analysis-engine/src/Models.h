#pragma once

#include <array>
#include <string>
#include <vector>

namespace brisola::engine {

struct ChordQuality {
    std::string name;
    std::string suffix;
    bool seventh = false;
    double prior = 1.0;
    std::array<double, 12> weights{};
    std::vector<int> tensions;     // intervals above the root that may sound without changing the chord
    std::vector<int> jazzTensions; // more of them in jazz harmony (a dominant's raised ninth)
};

struct StemParameters {
    int fftSize = 4096;
    int harmonicMedianFrames = 17;
    int percussiveMedianBins = 17;
    double bassCutoffHz = 180;
    double bassRolloffHz = 60;
    double vocalLowHz = 220;
    double vocalHighHz = 4000;
    double vocalCentreWeight = 0.8;
    double vocalShare = 0.8;
    double maskPower = 2.0;
};

// The analysis profiles and parameters, read from the data files of the models folder.
struct Models {
    std::vector<ChordQuality> qualities;
    double emissionSharpness = 18;
    double bassWeight = 0.35;        // of the bass note on the downbeat
    double bassWeightHalfBar = 0.35; // half-way through a bar of four or six
    double bassWeightWeakBeat = 0.1; // on the others, where a walking bass passes through
    double bassChordToneShare = 0.5; // support from a bass on another chord tone than the chord's bass
    double bassOutsidePenalty = 0.3; // a strong bass note that is no chord tone
    double inversionPrior = 0.7;
    double keyWeight = 0.1;     // how much chords outside the key cost
    double tensionWeight = 0.4; // template weight of a tension (9th, 13th)
    double seventhPrior = 1.0;  // on top of a seventh chord's own prior: passing tones are not sevenths
    // Songs whose chords read mostly as sevenths (jazz harmony: rootless voicings, a tune on top) are read
    // again with these; 0 turns that off.
    double jazzSeventhShare = 0; // share of the beats read as seventh chords from which a song is jazz
    double jazzSeventhPrior = 1; // in place of seventhPrior
    double jazzKeyWeight = -1;  // in place of keyWeight (secondary dominants are the rule); below 0: the same
    double tuneDominance = 0.3; // a note this much louder than any other is the tune's, brought down to it
    // Spread of a beat's treble (how many pitch classes it holds, by their participation) from which it
    // counts fully; below, down to a single note, less. 1 or less: every beat counts fully.
    double fullChordSpread = 0;
    double noChordLevelDb = -45;
    std::array<double, 12> majorProfile{};
    std::array<double, 12> minorProfile{};
    double keyChordWeight = 1.0;
    double keyCadenceWeight = 1.0; // of the share of chord changes that resolve onto the tonic
    double stayOnDownbeat = 0.55;
    double stayHalfBar = 0.85;
    double stayOtherBeat = 0.985;
    double stayNoChord = 0.9;
    double steadyChange = 0.1; // below this change of the treble from the last beat, the chord is steady
    double stayWhenSteady = 0.99;
    StemParameters stems;

    // Throws EngineFailure with a plain sentence when a file is missing or malformed.
    static Models load(const std::string &directory);
};

} // namespace brisola::engine
