#pragma once

#include "Analysis.h"

#include <string>
#include <vector>

namespace brisola::engine {

struct Section {
    double start = 0;
    std::string title;
};

// Boundaries at bar lines where the harmony of the phrases, the texture or the pattern of repetitions
// changes; sections that repeat each other's phrases share a title.
std::vector<Section> analyseSections(const Features &features, const BeatGrid &grid);

} // namespace brisola::engine
