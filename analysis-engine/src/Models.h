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
    double harmonicDecay = 0.6;
    double bassWeight = 0.35;
    double inversionPrior = 0.7;
    double noChordLevelDb = -45;
    std::array<double, 12> majorProfile{};
    std::array<double, 12> minorProfile{};
    double keyChordWeight = 1.0;
    double stayOnDownbeat = 0.55;
    double stayHalfBar = 0.85;
    double stayOtherBeat = 0.985;
    double stayNoChord = 0.9;
    StemParameters stems;

    // Throws EngineFailure with a plain sentence when a file is missing or malformed.
    static Models load(const std::string &directory);
};

} // namespace brisola::engine
