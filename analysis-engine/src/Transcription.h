#pragma once

#include "Stft.h"

#include <array>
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

} // namespace brisola::engine
