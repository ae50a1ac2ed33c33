#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brisola::engine::synth {

// A chord in the synthesiser's own terms; quality names match the engine's models.
struct SongChord {
    SongChord(int root = 0, std::string quality = "maj", int bass = -1, std::vector<int> voicing = {})
        : root(root), quality(std::move(quality)), bass(bass), voicing(std::move(voicing))
    {}
    int root = 0;             // pitch class, C = 0
    std::string quality;      // "maj", "min", "7", "maj7", "min7", "m7b5", "dim", "sus4"
    int bass = -1;            // pitch class of a slash bass, -1 for the root
    std::vector<int> voicing; // MIDI notes the comping plays instead of the close root-position chord
    std::vector<int> tune;    // MIDI notes a loud lead plays over the chord, one a beat, in turn
};

struct SongSpec {
    double bpm = 120; // of the notated beat (quarter in x/4, eighth in 6/8)
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::vector<SongChord> progression; // chordsPerBar chords a bar, repeated to fill the song
    int chordsPerBar = 1;               // 1, or 2 in four (a chord on each half of the bar)
    bool walkingBass = false; // a bass note on every beat: the root first, a chromatic approach last
    bool waltz = false;       // the bass alone on the downbeat, the chord on the other beats
    bool broken = false;      // the comping plays the chord a note a beat upwards, each held to the bar's end
    int bars = 16;
    double leadIn = 0.5; // silence before the first downbeat, seconds
    int sampleRate = 22050;
    bool drums = true;
    bool bass = true;
    bool comp = true;
    bool lead = false;
    bool anticipate = false; // the comping plays each bar's chord from the second half of the beat before
    bool ride = false;       // jazz drums: ride on every beat, hi-hat on two and four, no kick or snare
    bool compOnce = false;   // the comping strikes each chord once, on its first beat, for a beat
    int restEvery = 0;       // every so many beats, a beat on which nothing starts (0: none)
    double tuneLevel = 0.3;  // of the chords' tunes, against 0.12 for each note of the comping
    uint32_t seed = 1;
    // Sections: where each begins, its progression (empty: keep the current one) and its texture.
    struct Section {
        int bar = 0;
        std::vector<SongChord> progression;
        bool lead = false;
        bool drums = true;
    };
    std::vector<Section> sections;
};

struct TimedChord {
    double start = 0;
    double end = 0;
    SongChord chord;
};

struct Song {
    int sampleRate = 0;
    std::vector<float> left, right;        // the full mix
    std::vector<std::vector<float>> stems; // vocals (lead), drums, bass, other (comping), mono each
    std::vector<double> beats;
    std::vector<double> downbeats;
    std::vector<TimedChord> chords;
    std::vector<double> sectionStarts;
    double duration = 0;

    std::vector<float> interleaved() const;
};

Song synthesise(const SongSpec &spec);

// Intervals of a quality above the root.
std::vector<int> qualityIntervals(const std::string &quality);

// Writes 16-bit stereo or mono WAV for feeding the engine.
void writeWavFile(const std::string &path, const std::vector<float> &interleaved, int sampleRate,
                  int channels);

} // namespace brisola::engine::synth
