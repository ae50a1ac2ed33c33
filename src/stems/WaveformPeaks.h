#pragma once

#include <QString>

#include <vector>

namespace brisola {

// The waveform outline of an audio file: `bins` values, each the largest absolute sample over all
// channels of its share of frames, normalised so the loudest is exactly 1. The file is decoded in
// chunks through one reused buffer, so memory stays bounded whatever its length. Empty when the
// file cannot be opened or its length is unknown or 0; a file that breaks off keeps the peaks of
// what was read. Non-finite samples count as 0. Safe on any thread.
namespace WaveformPeaks {

constexpr int kBins = 8000;
constexpr int kChunkFrames = 131072;

std::vector<float> compute(const QString &path, int bins = kBins);

} // namespace WaveformPeaks
} // namespace brisola
