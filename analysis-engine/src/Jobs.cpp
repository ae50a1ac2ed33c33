/*
 * Runs the engine's three jobs: rendering a chord chart, separating stems and finding sections.
 * Each job reads an audio file and reports a stage text and a rising fraction through the Progress
 * callback. renderChart decodes mono audio, extracts features and tracks the beat. Chord and key
 * analysis over that beat grid then feed "chords.txt", "metro.json" and a bar-by-bar ChartScore,
 * which is written as MSCX and PDF. "quality.json" records whether the analysis passed.
 * separateStems streams the separator's blocks straight into one WAV writer per stem. findSections
 * reuses the same feature and beat steps before handing both to analyseSections.
 */
#include "Jobs.h"

#include "Analysis.h"
#include "Audio.h"
#include "ChartScore.h"
#include "StemSeparator.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace brisola::engine {

namespace {

// Recordings shorter than this many seconds get an empty chart. The problem sentence below spells
// out the same 5 seconds, so the two must change together.
constexpr double minimumSeconds = 5.0;
// A peak level in dB below this counts as a silent recording.
constexpr double silenceDb = -60.0;

// Truncates any earlier file and writes in binary mode, so no newline translation happens. Any
// stream failure becomes an EngineFailure carrying a sentence meant for the user.
void writeText(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw EngineFailure("The engine could not write its output files.");
}

// Rounds to whole milliseconds, for example 12.34567 becomes 12.346.
double rounded(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

// Beat times to a tenth of a millisecond: the chart fills its last bar on the median gap between beats,
// which whole milliseconds would round.
double beatTime(double seconds)
{
    // For example, 0.52347 becomes 0.5235.
    return std::round(seconds * 10000.0) / 10000.0;
}

// "passed" is true exactly when the error list is empty. The renderer passes its problem sentences
// here, or an empty list when the chart succeeds.
void writeQuality(const std::filesystem::path &folder, const std::vector<std::string> &errors)
{
    nlohmann::json q{{"passed", errors.empty()}, {"errors", errors}};
    writeText(folder / "quality.json", q.dump(2) + "\n");
}

void writeMetro(const std::filesystem::path &folder, const BeatGrid &grid, double duration)
{
    nlohmann::json beats = nlohmann::json::array(), downbeats = nlohmann::json::array();
    // Every beat is listed. A beat is also a downbeat when it lies at or after firstDownbeat and a
    // whole number of bars past it: with firstDownbeat 2 and beatsPerBar 3, indices 2, 5, 8 and so
    // on are downbeats.
    for (std::size_t i = 0; i < grid.beats.size(); ++i) {
        beats.push_back({{"t", beatTime(grid.beats[i])}});
        if (i >= grid.firstDownbeat &&
            (i - grid.firstDownbeat) % static_cast<std::size_t>(grid.beatsPerBar) == 0)
            downbeats.push_back({{"t", beatTime(grid.beats[i])}});
    }
    nlohmann::json signatures = nlohmann::json::array();
    // A single time signature entry is placed at the first downbeat. min keeps the index inside
    // the beats when firstDownbeat lies past the end. With no beats no entry is written, which
    // also keeps size() - 1 from being taken on an empty vector.
    if (!grid.beats.empty())
        signatures.push_back(
            {{"signature", std::to_string(grid.beatsPerBar) + "/" + std::to_string(grid.beatUnit)},
             {"t", beatTime(grid.beats[std::min(grid.firstDownbeat, grid.beats.size() - 1)])}});
    // BPM is kept to one decimal, for example 119.96 becomes 120.0.
    nlohmann::json metro{{"duration", rounded(duration)},
                         {"bpm", std::round(grid.bpm * 10) / 10},
                         {"beats", beats},
                         {"downbeats", downbeats},
                         {"time_signatures", signatures}};
    writeText(folder / "metro.json", metro.dump(1) + "\n");
}

std::string timeText(double seconds)
{
    char buf[32];
    // Always three decimals, for example 3.5 becomes "3.500".
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

// A single bar with no chords, so both writers still receive one measure to lay out.
ChartScore emptyScore(const std::string &title)
{
    ChartScore score;
    score.title = title;
    score.bars.resize(1);
    return score;
}

} // namespace

RenderOutputs renderChart(const std::filesystem::path &audioPath, const std::filesystem::path &folder,
                          const RenderOptions &options, const Models &models, const Progress &progress)
{
    RenderOutputs outputs{folder / "chart.pdf", folder / "chart.mscx"};
    progress("Reading your audio", 0.05);
    MonoSignal audio = decodeMono(audioPath.string(), Features::analysisRate);
    const std::string title = options.title.empty() ? "Untitled" : options.title;

    progress("Finding the beat", 0.15);
    // The duration is read before the signal is moved into extractFeatures, so the moved-from
    // object is never used. Feature extraction then reports from 0.15 to 0.40.
    const double duration = audio.duration;
    Features features =
        extractFeatures(std::move(audio), [&](double f) { progress("Finding the beat", 0.15 + 0.25 * f); });
    std::vector<std::string> problems;
    BeatGrid grid;
    // Checks run in order and only the first failure is recorded: silence, then length, then the
    // beat. trackBeats runs only on loud, long enough audio; otherwise grid stays default-built.
    if (features.peakDb < silenceDb)
        problems.push_back("The recording is silent.");
    else if (duration < minimumSeconds)
        problems.push_back("The recording is too short: at least 5 seconds of music are needed.");
    else {
        // Tracking is the stage's short last part; the features before it take nearly all of its time.
        grid = trackBeats(features, [&](double f) { progress("Finding the beat", 0.4 + 0.05 * f); });
        if (!grid.found)
            problems.push_back("No steady beat was found in the recording.");
    }
    // On failure no "chords.txt" or "metro.json" is written. Only the empty chart files and a
    // quality report listing the problem are produced.
    if (!problems.empty()) {
        // The client reads the reason from the quality report, which it checks after the files.
        progress("Writing the chart", 0.9);
        ChartScore score = emptyScore(title);
        writeMscx(outputs.mscx.string(), score);
        writePdf(outputs.pdf.string(), score);
        writeQuality(folder, problems);
        return outputs;
    }

    progress("Reading the chords", 0.45);
    BeatFeatures beatFeatures = beatSynchronous(features, grid.beats);
    // placeBarsByHarmony may replace the grid. Every later use of firstDownbeat, beatsPerBar and
    // beats therefore sees the revised bars.
    grid = placeBarsByHarmony(beatFeatures, grid, models);
    // The loops below index chords and grid.beats with the same beat index i.
    std::vector<BeatChord> chords = recogniseChords(beatFeatures, grid, models, options.bassChords);
    Key key = estimateKey(beatFeatures, models, chords);

    progress("Writing the chart", 0.8);
    // Chords file: one line per change, at the beat where the chord starts. It begins on the first
    // downbeat like the score; beats before it are the count-in, where the chart has no bar.
    std::string chordLines;
    // One line per chord change, starting at the first downbeat. For chords C, C, G, G from there,
    // lines are written at the first and third of those beats only.
    for (std::size_t i = grid.firstDownbeat; i < chords.size(); ++i)
        if (i == grid.firstDownbeat || !(chords[i] == chords[i - 1]))
            chordLines += timeText(grid.beats[i]) + " " + chordSymbol(chords[i], key, models) + "\n";
    writeText(folder / "chords.txt", chordLines);
    writeMetro(folder, grid, duration);

    ChartScore score;
    score.title = title;
    const bool nashville = options.sheetType == "nashville";
    // Builds a subtitle such as "Key of A minor" followed by the BPM rounded to a whole number.
    // For a Nashville sheet it starts with "Nashville numbers in" instead.
    score.subtitle = (nashville ? "Nashville numbers in " : "Key of ") +
                     (key.minor ? pitchName(key.tonic, key) + " minor" : pitchName(key.tonic, key)) +
                     "  \xC2\xB7  " + std::to_string(static_cast<int>(std::lround(grid.bpm))) + " BPM";
    score.fifths = key.fifths();
    score.minor = key.minor;
    score.numerator = grid.beatsPerBar;
    score.denominator = grid.beatUnit;
    // Bars start at firstDownbeat plus multiples of the meter, and the last bar may be short. With
    // 10 beats, firstDownbeat 1 and meter 4, bars start at 1, 5 and 9, and the last holds only
    // beat 9.
    const std::size_t meter = static_cast<std::size_t>(grid.beatsPerBar);
    for (std::size_t start = grid.firstDownbeat; start < grid.beats.size(); start += meter) {
        ScoreBar bar;
        for (std::size_t k = 0; k < meter && start + k < grid.beats.size(); ++k) {
            std::size_t i = start + k;
            // A symbol is placed only where the chord differs from the previous beat's, or on the
            // bar line of the first downbeat. sc.beat is the beat's position inside the bar.
            bool changed = i == grid.firstDownbeat ? true : !(chords[i] == chords[i - 1]);
            if (!changed)
                continue;
            const BeatChord &c = chords[i];
            ScoreChord sc;
            sc.beat = static_cast<int>(k);
            // A negative quality means no chord. It is written as "N.C.", except on the very first
            // downbeat, where the bar simply stays empty.
            if (c.quality < 0) {
                // The first bar may simply start before the harmony does.
                if (i == grid.firstDownbeat)
                    continue;
                sc.text = sc.name = "N.C.";
            } else if (nashville) {
                sc.text = sc.name = nashvilleSymbol(c, key, models);
            } else {
                // Here name holds only the quality suffix, while the root and bass go as tpc
                // numbers for the score writer to assemble. text keeps the full symbol.
                const SpelledChord spelled = spellChord(c, key, models);
                sc.text = chordSymbol(c, key, models);
                sc.rootTpc = spelled.root.tpc();
                sc.name = models.qualities[static_cast<std::size_t>(c.quality)].suffix;
                if (spelled.bass)
                    sc.bassTpc = spelled.bass->tpc();
            }
            bar.chords.push_back(sc);
        }
        score.bars.push_back(bar);
    }
    // When firstDownbeat lies at or past the last beat no bar is built, so a single empty bar is
    // added.
    if (score.bars.empty())
        score.bars.resize(1);
    writeMscx(outputs.mscx.string(), score);
    writePdf(outputs.pdf.string(), score);
    writeQuality(folder, {});
    progress("Done", 1.0);
    return outputs;
}

std::map<std::string, std::filesystem::path> separateStems(const std::filesystem::path &audioPath,
                                                           const std::filesystem::path &folder,
                                                           const Models &models, const Progress &progress)
{
    progress("Reading your audio", 0.05);
    AudioDecoder audio(audioPath.string());
    progress("Separating the instruments", 0.1);
    auto separator = makeSpectralMaskSeparator(models.stems);
    // Each stem's file is written as its blocks come, so no whole stem is held.
    std::map<std::string, std::filesystem::path> files;
    // Writer s serves the stem at position s of every block, so the separator must deliver its
    // stems in the same order each time. Writers are created on first sight of a stem, using the
    // decoder's sample rate and channel count.
    std::vector<WavWriter> writers;
    try {
        separator->separate(
            audio,
            [&](const std::vector<Stem> &block) {
                for (std::size_t s = 0; s < block.size(); ++s) {
                    if (writers.size() <= s) {
                        auto path = folder / (block[s].name + ".wav");
                        files[block[s].name] = path;
                        writers.emplace_back(path.string(), audio.sampleRate(), audio.channels());
                    }
                    writers[s].write(block[s].samples.data(), block[s].samples.size());
                }
            },
            [&](double f) { progress("Separating the instruments", 0.1 + 0.8 * f); });
        progress("Writing the stems", 0.92);
        // Writers are finished only after the whole separation has returned.
        for (WavWriter &writer : writers)
            writer.finish();
    } catch (...) {
        // A stem cut short must not pass for a whole one.
        writers.clear();
        for (const auto &[name, path] : files) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        throw;
    }
    progress("Done", 1.0);
    return files;
}

// Unlike renderChart, nothing checks for silence, length or a found beat here. analyseSections
// receives whatever trackBeats returned.
std::vector<Section> findSections(const std::filesystem::path &audioPath, const Progress &progress)
{
    progress("Reading your audio", 0.05);
    MonoSignal audio = decodeMono(audioPath.string(), Features::analysisRate);
    progress("Finding the beat", 0.2);
    Features features =
        extractFeatures(std::move(audio), [&](double f) { progress("Finding the beat", 0.2 + 0.35 * f); });
    BeatGrid grid = trackBeats(features, [&](double f) { progress("Finding the beat", 0.55 + 0.05 * f); });
    progress("Finding the sections", 0.6);
    auto sections = analyseSections(features, grid);
    progress("Done", 1.0);
    return sections;
}

} // namespace brisola::engine
