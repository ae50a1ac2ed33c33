#pragma once

#include "Models.h"
#include "SectionAnalyzer.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brisola::engine {

// Reports a stage the musician understands and the share of the job done.
using Progress = std::function<void(const std::string &status, double fraction)>;

struct RenderOptions {
    std::string title;
    std::string sheetType = "lead"; // "lead", "vocal" or "nashville"
    bool bassChords = false;
};

struct RenderOutputs {
    std::filesystem::path pdf;
    std::filesystem::path mscx;
};

// Analyses the audio and writes the PDF, the MSCX score, "chords.txt", "metro.json" and
// "quality.json" into the folder. Throws EngineFailure when the audio cannot be read.
RenderOutputs renderChart(const std::filesystem::path &audio, const std::filesystem::path &folder,
                          const RenderOptions &options, const Models &models, const Progress &progress);

// Writes one WAV file per stem into the folder; returns stem name to file.
std::map<std::string, std::filesystem::path> separateStems(const std::filesystem::path &audio,
                                                           const std::filesystem::path &folder,
                                                           const Models &models, const Progress &progress);

std::vector<Section> findSections(const std::filesystem::path &audio, const Progress &progress);

} // namespace brisola::engine
