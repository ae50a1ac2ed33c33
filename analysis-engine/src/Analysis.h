#pragma once

#include "Audio.h"
#include "Models.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisola::engine {

using Chroma = std::array<float, 12>;

// Frame-level features of one song, computed once from the mono signal at analysisRate.
struct Features {
    static constexpr int analysisRate = 22050;
    double duration = 0;
    double onsetRate = 0;        // onset frames per second
    std::vector<float> onset;    // spectral flux, detrended and scaled to unit deviation
    std::vector<float> lowOnset; // flux of the bass band (kick drum)
    double chromaRate = 0;
    std::vector<Chroma> chroma;                // 100 Hz .. 2.5 kHz
    std::vector<Chroma> bassChroma;            // 35 Hz .. 220 Hz
    std::vector<float> levelDb;                // frame level at the chroma rate, dB below full scale
    std::vector<std::array<float, 16>> timbre; // log energy of 16 log-spaced bands at the chroma rate
    float peakDb = -120;
};

Features extractFeatures(std::vector<float> mono, int sampleRate);
// The same from a signal already mixed to mono, best decoded straight to the analysis rate;
// `progress` gets the share done now and then.
Features extractFeatures(MonoSignal signal, const std::function<void(double)> &progress = {});

struct BeatGrid {
    bool found = false;
    std::vector<double> beats;
    double bpm = 0;
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::size_t firstDownbeat = 0; // index into beats
};

// Tempo, beats, meter and downbeat phase. `progress` gets the rising share done (0 to 1), a few
// percent apart, so a long song's analysis shows that it moves.
BeatGrid trackBeats(const Features &features, const std::function<void(double)> &progress = {});

// Features averaged between consecutive beats.
struct BeatFeatures {
    std::vector<Chroma> chroma;
    std::vector<Chroma> bass;
    std::vector<float> levelDb;
    std::vector<std::array<float, 16>> timbre;
};
BeatFeatures beatSynchronous(const Features &features, const std::vector<double> &beats);

struct Key {
    int tonic = 0; // pitch class, C = 0
    bool minor = false;
    int fifths() const; // key signature: sharps positive, flats negative
    std::string name() const;
};

// One chord per beat: quality -1 is no chord; bass is a pitch class or -1 for root position.
struct BeatChord {
    int root = 0;
    int quality = -1;
    int bass = -1;
    bool operator==(const BeatChord &) const = default;
};
// The downbeat phase under which the chords read most likely: bars begin where chords change and where a
// walking bass lands on the root, also when the comping anticipates the bar line.
BeatGrid placeBarsByHarmony(const BeatFeatures &beatFeatures, BeatGrid grid, const Models &models);
std::vector<BeatChord> recogniseChords(const BeatFeatures &beatFeatures, const BeatGrid &grid,
                                       const Models &models, bool withBass);
// Chooses between a key and its relative by the chords the song rests and ends on.
Key refineKey(const Key &key, const std::vector<BeatChord> &chords, const Models &models);
// The key from the pitch-class profile and how well the recognised chords sit in it.
Key estimateKey(const BeatFeatures &beatFeatures, const Models &models, const std::vector<BeatChord> &chords);

// A note's letter (C = 0 .. B = 6) and its accidental (sharps positive).
struct NoteSpelling {
    int letter = 0;
    int alter = 0;
    std::string name() const; // "C", "F#", "Bb"
    int tpc() const;          // MuseScore's tonal pitch class
    bool operator==(const NoteSpelling &) const = default;
};
// A pitch class on its own (a key's tonic), on the side of the key's signature.
NoteSpelling spellPitch(int pitchClass, const Key &key);
std::string pitchName(int pitchClass, const Key &key);
int tonalPitchClass(int pitchClass, const Key &key);

// A chord's root and slash bass, spelled so that the chord's own tones need the fewest accidentals and no
// double ones; the key decides between equals.
struct SpelledChord {
    NoteSpelling root;
    std::optional<NoteSpelling> bass;
};
SpelledChord spellChord(const BeatChord &chord, const Key &key, const Models &models);
std::string chordSymbol(const BeatChord &chord, const Key &key, const Models &models);
// Nashville number of the chord in the key, e.g. "6m", "57", "4/5".
std::string nashvilleSymbol(const BeatChord &chord, const Key &key, const Models &models);

} // namespace brisola::engine
