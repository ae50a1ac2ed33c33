#pragma once

#include "Stft.h"

#include <array>
#include <memory>
#include <vector>

namespace brisola::engine {

// An approximate transcription: note activations found by non-negative least squares against harmonic
// note profiles on a tuned log-frequency spectrogram, folded into treble and bass chroma.
struct Transcription {
    static constexpr int lowestNote = 28;  // E1
    static constexpr int highestNote = 93; // A6
    double tuningSemitones = 0;            // deviation of the recording from A = 440 Hz
    std::vector<std::array<float, 12>> treble;
    std::vector<std::array<float, 12>> bass;
};

// Both spectrograms share sample rate and hop; the long one resolves the low notes, the short one
// follows the upper notes closely in time.
Transcription transcribe(const Spectrogram &shortWindow, const Spectrogram &longWindow);

// The same transcription from spectrogram rows handed in one frame at a time, so that the linear
// spectrograms of a long song are never held; only its much smaller log-frequency spectrum is.
class Transcriber {
public:
    // frames: how many will be added, if known, so the log spectrum is allocated once.
    Transcriber(int sampleRate, int shortSize, int longSize, std::size_t frames = 0);
    ~Transcriber();
    Transcriber(const Transcriber &) = delete;
    Transcriber &operator=(const Transcriber &) = delete;

    void addFrame(const float *shortRow, const float *longRow);
    Transcription finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace brisola::engine
