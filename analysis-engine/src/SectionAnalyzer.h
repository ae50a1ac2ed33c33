#pragma once

#include "Analysis.h"

#include <string>
#include <vector>

namespace brisola::engine {

struct Section {
    double start = 0;
    std::string title;
};

// Boundaries from the novelty of a bar-level self-similarity matrix, snapped to downbeats, then named
// by which parts repeat.
std::vector<Section> analyseSections(const Features &features, const BeatGrid &grid);

} // namespace brisola::engine
