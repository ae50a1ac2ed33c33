#pragma once

#include "Audio.h"
#include "Models.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisola::engine {

struct Stem {
    std::string name;
    std::vector<float> samples; // interleaved like the input
};

// Splits a mixture into "vocals", "drums", "bass" and "other"; the stems add up to the mixture.
// One interface so that a learned separator can take the place of the spectral one.
class StemSeparator {
public:
    virtual ~StemSeparator() = default;
    // Reads the mixture to its end and hands on the stems a block at a time: consecutive blocks of every
    // stem, interleaved like the input, so that no whole-length stem is ever held.
    virtual void separate(AudioSource &mixture, const std::function<void(const std::vector<Stem> &)> &block,
                          const std::function<void(double)> &progress) = 0;
    // The whole stems of a mixture in memory.
    std::vector<Stem> separate(const AudioBuffer &mixture, const std::function<void(double)> &progress);
};

std::unique_ptr<StemSeparator> makeSpectralMaskSeparator(const StemParameters &parameters);

} // namespace brisola::engine
