#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisola::bench {

// A chord of the ground truth: root pitch class and quality ("maj", "min", "7", "maj7", "min7", "m7b5",
// "dim", "sus4"). Extensions played on top (9ths, altered 5ths and 9ths) are not part of the quality.
struct TruthChord {
    double start = 0;
    double end = 0;
    int root = -1; // -1: no chord
    std::string quality;
    std::string tension; // what the chart adds on top ("b9", "13"), for the confusion list only
};

struct SongTruth {
    std::string name;
    double bpm = 0;
    int beatsPerBar = 4;
    int beatUnit = 4;
    int tonic = 0;
    bool minor = false;
    std::vector<double> beats;
    std::vector<double> downbeats;
    std::vector<TruthChord> chords;
    std::vector<double> boundaries; // section starts after the first
    double duration = 0;
    std::string style;            // "pop", "band", "jazz", "ballad"
    bool constantTexture = false; // every part plays in every section
    bool rootless = false;        // rootless voicings over a walking bass
    bool swing = false;
    bool twoChordsABar = false;
};

// The four parts of a song as General MIDI files, one per stem, plus the truth they encode.
struct MidiSong {
    SongTruth truth;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stems; // "vocals", "drums", "bass", "other"
};

// The length a quick run cuts every song to (see BenchQuick.h).
constexpr double quickSongSeconds = 6;

MidiSong composeSong(int index, double targetSeconds);
// Jazz tunes from progressions as players write them (ii-V chains, turnarounds, blues, rhythm changes,
// minor ii-Vs), with a tune on top, rootless and altered voicings, anticipations and a walking bass.
MidiSong composeStandard(int index, double targetSeconds);

std::vector<int> intervalsOf(const std::string &quality);

} // namespace brisola::bench
