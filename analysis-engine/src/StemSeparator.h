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
    virtual std::vector<Stem> separate(const AudioBuffer &mixture,
                                       const std::function<void(double)> &progress) = 0;
};

std::unique_ptr<StemSeparator> makeSpectralMaskSeparator(const StemParameters &parameters);

} // namespace brisola::engine
