// Renders songs with known ground truth through a General MIDI synthesiser (fluidsynth) with two sound
// fonts kept apart: the models are fitted on TimGM6mb and the figures are reported on MuseScore General.
// Runs the engine's render, sections and stems work on them and prints per-song figures and both columns
// of the totals beside their targets.
// The jazz tunes are progressions as players write them, numbered after the generated songs.
//   engine_accuracy [--songs N] [--standards N] [--only N] [--jobs N] [--stems] [--no-speed] [--verbose]
//   [--confusion] [--fit]
// --confusion lists, for the jazz tunes on the reporting font, what each chord quality and place in the bar
// was read as. A quick run (--quick) takes one generated song, cut to its first seconds, through
// every job on the fitting font only.
#include "Analysis.h"
#include "Audio.h"
#include "BenchQuick.h"
#include "Jobs.h"
#include "MidiSong.h"
#include "Scores.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace brisola;
namespace fs = std::filesystem;

namespace {

// The two fonts are kept apart. fitModels renders only with fittingFont, and the targets in
// printTotals are checked only against the reportingFont column. The label is printed in verbose
// runs; the path is passed to fluidsynth as its sound font argument.
struct SoundFont {
    const char *label;
    const char *path;
};
const SoundFont fittingFont{"TimGM6mb (fit)", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
const SoundFont reportingFont{"MuseScore General", "/usr/share/sounds/sf3/MuseScore_General_Full.sf3"};

// Models are read from here, and fitModels writes its fitted JSON back here. BRISOLA_MODELS_DIR
// wins when it is set; otherwise the folder comes from BZ_MODELS_SOURCE_DIR, fixed at build time.
std::string modelsDir()
{
    if (const char *dir = std::getenv("BRISOLA_MODELS_DIR"))
        return dir;
    return BZ_MODELS_SOURCE_DIR;
}

// One synthesised song: its truth, the peak-normalised stereo mix on disk, and each part's mono
// signal. The parts are scaled by the same gain as the mix, so stem SDR compares the separation
// against signals on the mix's scale.
struct RenderedSong {
    bench::SongTruth truth;
    fs::path mix;
    std::map<std::string, std::vector<float>> stems; // mono, as mixed
};

// Synthesises each stem with fluidsynth and sums them into the mix; a part named in `leaveOut` is not
// played at all.
RenderedSong renderSong(const bench::MidiSong &song, const fs::path &folder, const char *soundFont,
                        const std::string &leaveOut = {})
{
    RenderedSong out;
    out.truth = song.truth;
    fs::create_directories(folder);
    std::map<std::string, engine::AudioBuffer> audio;
    // frames ends as the length of the longest part. Shorter parts simply stop adding to the mix,
    // which leaves silence after them.
    std::size_t frames = 0;
    for (const auto &[name, midi] : song.stems) {
        if (name == leaveOut)
            continue;
        fs::path mid = folder / (name + ".mid"), wav = folder / (name + ".wav");
        // The MIDI bytes are written to a file because fluidsynth reads its song from a path. The
        // temporary ofstream is flushed and closed at the end of this statement, before the
        // command runs.
        std::ofstream(mid, std::ios::binary)
            .write(reinterpret_cast<const char *>(midi.data()), static_cast<std::streamsize>(midi.size()));
        // A note the synthesiser never releases renders forever: the file size and the time are bounded.
        std::string command = "ulimit -f 1048576; timeout 600 fluidsynth -ni -q -o "
                              "synth.dynamic-sample-loading=1 -g 0.6 -r 44100 -F '" +
                              wav.string() + "' -T wav " + soundFont + " '" + mid.string() +
                              "' >/dev/null 2>&1";
        // A non-zero shell status (from fluidsynth or from timeout) or a missing WAV throws. This
        // stops the worker that rendered the song.
        if (std::system(command.c_str()) != 0 || !fs::exists(wav))
            throw std::runtime_error("fluidsynth could not render " + mid.string());
        audio[name] = engine::decodeAudioFile(wav.string());
        frames = std::max(frames, audio[name].frames());
    }
    // A quick run's song is cut short: only that the jobs run matters there.
    frames =
        bench::sized(frames, std::min(frames, static_cast<std::size_t>(bench::quickSongSeconds * 44100)));
    // Interleaved stereo, two floats per frame, zeroed so each part can be added in.
    std::vector<float> mix(frames * 2, 0.0f);
    for (auto &[name, a] : audio) {
        for (std::size_t i = 0; i < std::min(a.frames(), frames); ++i)
            for (int c = 0; c < 2; ++c)
                mix[2 * i + c] += a.samples[i * a.channels + (a.channels == 2 ? c : 0)];
    }
    float peak = 0;
    for (float x : mix)
        peak = std::max(peak, std::abs(x));
    // The mix peak is normalised to 0.9: a summed peak of 1.8 gives gain 0.5. An all-silent mix
    // keeps gain 1 instead of dividing by zero.
    float gain = peak > 0 ? 0.9f / peak : 1.0f;
    for (float &x : mix)
        x *= gain;
    // Each stem gets the mix's gain, and stereo is folded to mono by averaging the channels. Every
    // stem is exactly frames long, zero after its part ends, so it lines up sample for sample with
    // the mix.
    for (auto &[name, a] : audio) {
        std::vector<float> mono(frames, 0.0f);
        for (std::size_t i = 0; i < std::min(a.frames(), frames); ++i)
            mono[i] =
                gain * (a.channels == 2 ? 0.5f * (a.samples[2 * i] + a.samples[2 * i + 1]) : a.samples[i]);
        out.stems[name] = std::move(mono);
    }
    // The mix is written at 44100 Hz stereo; the engine's jobs and the speed children read the
    // song from this file.
    out.mix = folder / "mix.wav";
    engine::writeWav(out.mix.string(), mix, 44100, 2);
    return out;
}

// Songs are numbered on: the generated songs first, then the jazz tunes.
bench::MidiSong composeNumbered(int number, int songs)
{
    // The second argument is spread by stepping 37 modulo 61 for songs (song 2 gets 30 + 74 % 61 =
    // 43) and 29 modulo 41 for tunes. This keeps it within 30..90 and 50..90 respectively.
    if (number < songs)
        return bench::composeSong(number, 30 + (number * 37) % 61);
    const int tune = number - songs;
    return bench::composeStandard(tune, 50 + (tune * 29) % 41);
}

// Reads the whole file as text. A file that cannot be opened gives an empty string, because
// nothing is inserted into the stream.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the engine's chord symbol back into a root pitch class and a quality. Anything not
// starting with A to G, including an empty symbol or "No Chord", returns a TruthChord left at its
// defaults.
bench::TruthChord parseSymbol(const std::string &symbol)
{
    bench::TruthChord c;
    if (symbol.empty() || symbol == "No Chord" || symbol[0] < 'A' || symbol[0] > 'G')
        return c;
    // These are the pitch classes of the natural notes A to G, with C as 0. A sharp adds one and a
    // flat takes one; the (root + 12) % 12 below wraps Cb to 11 and B# to 0.
    static const int natural[7] = {9, 11, 0, 2, 4, 5, 7};
    int root = natural[symbol[0] - 'A'];
    std::size_t i = 1;
    if (i < symbol.size() && symbol[i] == '#') {
        ++root;
        ++i;
    } else if (i < symbol.size() && symbol[i] == 'b') {
        --root;
        ++i;
    }
    // The suffix runs from after the accidental up to any slash, so the bass note is dropped:
    // "Bbm7/F" gives root 10, suffix "m7" and quality "min7".
    std::string suffix =
        symbol.substr(i, symbol.find('/') == std::string::npos ? std::string::npos : symbol.find('/') - i);
    static const std::map<std::string, std::string> qualities = {
        {"", "maj"},    {"m", "min"},   {"7", "7"},       {"maj7", "maj7"},
        {"m7", "min7"}, {"dim", "dim"}, {"sus4", "sus4"}, {"m7b5", "m7b5"}};
    auto q = qualities.find(suffix);
    c.root = (root + 12) % 12;
    // A suffix not in the table reads as "maj". So a symbol such as "C6" or "C9" is scored as a
    // major chord.
    c.quality = q == qualities.end() ? "maj" : q->second;
    return c;
}

// Runs this program again on one job in a fresh process and reports its CPU seconds and peak memory.
std::pair<double, double> measured(const char *job, const fs::path &audio, const fs::path &folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        // /proc/self/exe is this same binary. main's four-argument branch runs the named job alone
        // in the child, so the rusage below holds that job only, not the parent's threads or
        // renders.
        execl("/proc/self/exe", "engine_accuracy", job, audio.c_str(), folder.c_str(),
              static_cast<char *>(nullptr));
        // This line is reached only when exec fails. _exit leaves the parent's copied stdio
        // buffers and exit handlers alone, and status 127 then turns into the exception below.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 fills usage for this one child. CPU time is user plus system time, with seconds and
    // microseconds summed separately.
    wait4(pid, &status, 0, &usage);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A job that failed did not do the work: its time must not read as a speed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the measured job ") + job + " failed");
    // ru_maxrss is given in kilobytes on Linux, so dividing by 1024 gives megabytes.
    return {cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double ratio(double a, double b)
{
    // A zero or negative denominator gives 0 instead of NaN or infinity, so an empty category
    // prints as 0.
    return b > 0 ? a / b : 0;
}

// Fitting: the tuned values of the models folder (chord emission and transition weights, key weights)
// chosen by coordinate search on songs rendered with the fitting sound font only. The features of each
// song are computed once; each candidate reruns the chord and key readers on them.
struct FitSong {
    bench::SongTruth truth;
    // The grid is the beats as tracked on the mix. The features are sampled per beat once in
    // fitModels and reused by every candidate.
    engine::BeatGrid grid;
    engine::BeatFeatures features;
};

// One tuned value: the models file it sits in, a JSON pointer into that file, and the values to
// try, in the order they are tried.
struct Tunable {
    const char *file;
    const char *key;
    std::vector<double> candidates;
};

// The score is majmin + sevenths + 0.5 × key; for example 0.8 + 0.6 + 0.5 × 0.9 = 1.85. The three
// parts go to the optional out-pointers when these are not null.
double fitScore(const std::vector<FitSong> &songs, const engine::Models &models, double *majminOut = nullptr,
                double *seventhsOut = nullptr, double *keyOut = nullptr)
{
    double mmC = 0, mmT = 0, svC = 0, svT = 0, key = 0;
    for (const FitSong &s : songs) {
        // As the render job does: the bar lines where the chords read best, then the chords.
        const engine::BeatGrid grid = engine::placeBarsByHarmony(s.features, s.grid, models);
        auto chords = engine::recogniseChords(s.features, grid, models, false);
        engine::Key k = engine::estimateKey(s.features, models, chords);
        std::vector<bench::TruthChord> estimate;
        // Chords come one per beat from the first downbeat. A run of equal chords becomes one
        // segment that starts on the run's first beat.
        for (std::size_t i = grid.firstDownbeat; i < chords.size(); ++i) {
            if (i != grid.firstDownbeat && chords[i] == chords[i - 1])
                continue;
            bench::TruthChord c = parseSymbol(engine::chordSymbol(chords[i], k, models));
            c.start = grid.beats[i];
            // Each segment ends where the next one starts. The last one runs 10 s past the song,
            // so the song's tail is always covered.
            c.end = s.truth.duration + 10;
            if (!estimate.empty())
                estimate.back().end = c.start;
            estimate.push_back(c);
        }
        auto mm = bench::chordRecall(s.truth.chords, estimate, s.truth.duration, false);
        auto sv = bench::chordRecall(s.truth.chords, estimate, s.truth.duration, true);
        mmC += mm.correct;
        mmT += mm.total;
        svC += sv.correct;
        svT += sv.total;
        key += bench::mirexKeyScore(s.truth.tonic, s.truth.minor, k.tonic, k.minor);
    }
    double majmin = ratio(mmC, mmT), sevenths = ratio(svC, svT);
    // Key is averaged per song, while chords are pooled by time, so a long song weighs more in the
    // chord figures. max(1) keeps an empty song list from dividing by zero.
    key /= static_cast<double>(std::max<std::size_t>(1, songs.size()));
    if (majminOut)
        *majminOut = majmin;
    if (seventhsOut)
        *seventhsOut = sevenths;
    if (keyOut)
        *keyOut = key;
    return majmin + sevenths + 0.5 * key;
}

int fitModels(int count, int standards, int jobs, const fs::path &work)
{
    const fs::path source = modelsDir();
    std::map<std::string, nlohmann::json> files;
    // All four files are held and rewritten on every trial, not only the three tuned ones, so the
    // trial folder always loads as a full models set.
    for (const char *name : {"chords.json", "keys.json", "transitions.json", "stems.json"})
        files[name] = nlohmann::json::parse(readFile(source / name));
    const fs::path trial = work / "models";
    fs::create_directories(trial);
    // load writes the current JSON of every file into the trial folder and loads Models from
    // there. Each candidate therefore costs one write and one load before fitScore runs.
    auto load = [&] {
        for (const auto &[name, json] : files)
            std::ofstream(trial / name) << json.dump(2) << "\n";
        return engine::Models::load(trial.string());
    };

    // Rendering and the features take most of the time; songs are independent, so several go at once.
    std::vector<FitSong> songs(static_cast<std::size_t>(count + standards));
    // Each thread claims the next song number from the shared counter until all count + standards
    // are taken. Each writes only its own slot of songs, so only the printing needs the mutex.
    std::atomic<int> next{0};
    std::mutex printing;
    auto worker = [&] {
        for (int i = next++; i < count + standards; i = next++) {
            auto midi = composeNumbered(i, count);
            RenderedSong song = renderSong(midi, work / midi.truth.name, fittingFont.path);
            auto audio = engine::decodeAudioFile(song.mix.string());
            engine::Features features = engine::extractFeatures(audio.mono(), audio.sampleRate);
            FitSong &fitSong = songs[static_cast<std::size_t>(i)];
            // The slot is filled in two steps because beatSynchronous needs the grid's beats,
            // which exist only once trackBeats has run.
            fitSong = {song.truth, engine::trackBeats(features), {}};
            fitSong.features = engine::beatSynchronous(features, fitSong.grid.beats);
            // The song's audio is deleted once its features are kept. Scoring the candidates needs
            // only the features.
            fs::remove_all(work / midi.truth.name);
            std::lock_guard lock(printing);
            std::printf("rendered and analysed %s\n", midi.truth.name.c_str());
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t)
        threads.emplace_back(worker);
    for (auto &t : threads)
        t.join();

    const std::vector<Tunable> tunables = {
        {"chords.json", "/emission_sharpness", {8, 10, 12, 14, 16, 18, 22, 26, 30}},
        {"chords.json", "/bass_weight", {0.2, 0.35, 0.5, 0.7, 0.9, 1.2, 1.5, 2.0, 2.5}},
        {"chords.json", "/bass_weight_half_bar", {0.2, 0.5, 0.75, 1.0, 1.5}},
        {"chords.json", "/bass_weight_weak_beat", {0.0, 0.1, 0.2, 0.35, 0.5, 0.8}},
        {"chords.json", "/bass_chord_tone_share", {0.0, 0.2, 0.4, 0.6, 0.8}},
        {"chords.json", "/bass_outside_penalty", {0.0, 0.1, 0.2, 0.3, 0.5, 0.8, 1.2}},
        {"chords.json", "/inversion_prior", {0.1, 0.2, 0.3, 0.5, 0.7}},
        {"chords.json", "/key_weight", {0.0, 0.05, 0.1, 0.2, 0.3, 0.5}},
        {"chords.json", "/tension_weight", {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"chords.json", "/seventh_prior", {0.3, 0.5, 0.7, 0.85, 1.0, 1.2}},
        {"transitions.json", "/stay_on_downbeat", {0.3, 0.4, 0.55, 0.7, 0.8}},
        {"transitions.json", "/stay_half_bar", {0.5, 0.6, 0.7, 0.8, 0.85, 0.9}},
        {"transitions.json", "/stay_other_beat", {0.9, 0.95, 0.97, 0.985, 0.995}},
        {"transitions.json", "/steady_change", {0.0, 0.03, 0.06, 0.1, 0.15, 0.25}},
        {"transitions.json", "/stay_when_steady", {0.9, 0.97, 0.99, 0.997, 0.999}},
        {"keys.json", "/chord_weight", {0.25, 0.5, 1.0, 1.5, 2.0, 3.0}},
        {"keys.json", "/cadence_weight", {0.0, 0.5, 1.0, 2.0, 3.0, 5.0}},
        {"chords.json", "/jazz/seventh_share", {0.5, 0.6, 0.7}},
        {"chords.json", "/jazz/seventh_prior", {0.85, 1.0, 1.2}},
        {"chords.json", "/jazz/tune_dominance", {0.15, 0.2, 0.3, 0.4, 0.5}},
        {"chords.json", "/jazz/full_chord_spread", {0.0, 2.5, 3.0, 4.0}},
        {"chords.json", "/jazz/key_weight", {0.0, 0.05, 0.1, 0.2}},
    };
    // The baseline is the score with the values as read. A candidate replaces a value only if it
    // beats best by more than 1e-6, so on a tie the earlier value stays.
    double best = fitScore(songs, load());
    std::printf("start: score %.4f\n", best);
    // Coordinate search runs twice over the list: each value is tuned with all others fixed, and
    // the second pass revisits every value with the first pass's choices in place.
    for (int round = 0; round < 2; ++round)
        for (const Tunable &t : tunables) {
            // Keys are JSON pointers: the jazz harmony's values sit in an object of their own.
            nlohmann::json &file = files[t.file];
            const nlohmann::json::json_pointer key(t.key);
            // A pointer that is absent from its file is skipped, not created. A models folder
            // without a /jazz object is therefore not given one.
            if (!file.contains(key))
                continue;
            // kept starts as the file's own value. If no candidate beats best, that value is
            // written back after the others have been tried.
            double kept = file.at(key).get<double>();
            for (double value : t.candidates) {
                file[key] = value;
                double score = fitScore(songs, load());
                if (score > best + 1e-6) {
                    best = score;
                    kept = value;
                }
            }
            file[key] = kept;
            std::printf("%s %s = %g (score %.4f)\n", t.file, t.key, kept, best);
            std::fflush(stdout);
        }
    double majmin = 0, sevenths = 0, key = 0;
    fitScore(songs, load(), &majmin, &sevenths, &key);
    std::printf("fitted on %d songs and %d jazz tunes (TimGM6mb): majmin %.3f sevenths %.3f key %.3f\n",
                count, standards, majmin, sevenths, key);
    // The fitted JSON overwrites the files in modelsDir(), not the temporary trial copies.
    for (const auto &[name, json] : files)
        std::ofstream(source / name) << json.dump(2) << "\n";
    std::printf("wrote %s\n", source.c_str());
    return 0;
}
// Figures of one song, or their sums inside a Column. The chord figures are correct and total
// chord time; beat, downbeat, key, tempo and boundary figures are per-song values from 0 to 1.
struct Figures {
    double majminCorrect = 0, majminTotal = 0, seventhsCorrect = 0, seventhsTotal = 0;
    double beatF = 0, downbeatF = 0, key = 0, tempo = 0, boundaries3 = 0, boundaries05 = 0;
    std::vector<double> beatOffsets; // of each beat found within 70 ms of the truth, seconds, late positive
    // SDR in dB for each separated stem whose part the song has.
    std::map<std::string, double> sdr;
    std::map<std::string, double> absentLevel; // of a stem whose part the song lacks, against the mix (dB)
    // Beats by what the truth holds (row) and what was read (column), on the sevenths vocabulary.
    std::map<std::string, std::map<std::string, double>> confusion;
};

// The reading of one truth chord in words: "ok", or the found chord's root relative to the truth's and its
// quality ("+5 maj7": the chord a fourth up, i.e. a dominant read as the chord it resolves to).
std::string confusionLabel(const bench::TruthChord &truth, const bench::TruthChord *found)
{
    // When no estimated chord covers the time, or the covering chord has no root, the label is "no
    // chord".
    if (!found || found->root < 0)
        return "no chord";
    // This is the found root's interval above the truth's, 0 to 11. A truth G (7) read as D (2)
    // gives (2 − 7 + 12) % 12 = 7, so "+7 …". The same root with another quality gives, for
    // example, "root min7".
    const int interval = (found->root - truth.root + 12) % 12;
    if (interval == 0 && found->quality == truth.quality)
        return "ok";
    char relation[16];
    std::snprintf(relation, sizeof relation, interval == 0 ? "root " : "+%d ", interval);
    return relation + found->quality;
}

// Each beat of the truth, sampled in its middle, filed by the chord's quality with its tension and by
// where the chord stands in the bar.
void addConfusion(Figures &f, const bench::SongTruth &t, const std::vector<bench::TruthChord> &estimate)
{
    // The beat length comes from the truth tempo. At 120 bpm each beat is 0.5 s and is sampled
    // 0.25 s after it starts, away from any chord change on the beat.
    const double beatSeconds = 60.0 / t.bpm;
    for (std::size_t b = 0; b < t.beats.size(); ++b) {
        const double at = t.beats[b] + 0.5 * beatSeconds;
        const bench::TruthChord *truth = nullptr, *found = nullptr;
        // If spans overlap at the sample time, the later chord in the list wins, in both this loop
        // and the estimate loop.
        for (const auto &c : t.chords)
            if (at >= c.start && at < c.end)
                truth = &c;
        for (const auto &c : estimate)
            if (at >= c.start && at < c.end)
                found = &c;
        // Beats under no truth chord, or under a truth span without a root, are not counted.
        if (!truth || truth->root < 0)
            continue;
        // Returns the beat of the bar, counted from 1, at a time. It measures from the last
        // downbeat at or before that time (with 1 ms slack), or from the first downbeat. In 4/4 at
        // 0.5 s beats, with a downbeat at 2.0, time 3.0 gives round(2) % 4 + 1 = 3.
        auto position = [&](double time) {
            double last = t.downbeats.empty() ? 0.0 : t.downbeats.front();
            for (double d : t.downbeats)
                if (d <= time + 1e-3)
                    last = d;
            return static_cast<int>(std::lround((time - last) / beatSeconds)) % t.beatsPerBar + 1;
        };
        const int startBeat = position(truth->start);
        // beats is the truth chord's length in beats. ofChord is this beat's place within the
        // chord, 1 for its first beat.
        const int beats = static_cast<int>(std::lround((truth->end - truth->start) / beatSeconds));
        const int ofChord = static_cast<int>(std::lround((t.beats[b] - truth->start) / beatSeconds)) + 1;
        const std::string label = confusionLabel(*truth, found);
        f.confusion["quality " + truth->quality + (truth->tension.empty() ? "" : "(" + truth->tension + ")")]
                   [label] += 1;
        // A chord starting off beat 1 is filed by the beat it starts on. One on beat 1 is filed as
        // a half bar or as whole bars by its length. Beats past the chord's second are merged
        // under "3+".
        const std::string place = startBeat != 1          ? "chord from beat " + std::to_string(startBeat)
                                  : beats < t.beatsPerBar ? std::string("chord for the first half of a bar")
                                                          : std::string("chord of whole bars");
        f.confusion["place " + place + ", its beat " + std::to_string(std::min(ofChord, 3)) +
                    (ofChord >= 3 ? "+" : "")][label] += 1;
    }
}

// The engine's render and sections jobs on one rendered song, scored against its truth.
Figures evaluate(const RenderedSong &song, const fs::path &folder, const engine::Models &models, bool stems,
                 bool verbose, bool confusion)
{
    // A progress callback that drops every report.
    auto quiet = [](const std::string &, double) {};
    const auto &t = song.truth;
    Figures f;
    // renderChart leaves metro.json, chords.txt and the score in folder; everything scored below
    // is read back from those files.
    engine::RenderOptions options{t.name, "lead", false};
    auto out = engine::renderChart(song.mix, folder, options, models, quiet);
    // The file is parsed with exceptions off. A missing or broken metro.json gives a non-object,
    // so beats and downbeats stay empty and bpm stays 0; the song then scores 0 instead of
    // stopping the run.
    auto metro = nlohmann::json::parse(readFile(folder / "metro.json"), nullptr, false);
    std::vector<double> beats, downbeats;
    if (metro.is_object()) {
        for (const auto &b : metro["beats"])
            beats.push_back(b["t"].get<double>());
        for (const auto &b : metro["downbeats"])
            downbeats.push_back(b["t"].get<double>());
    }
    double bpm = metro.is_object() && metro.contains("bpm") ? metro["bpm"].get<double>() : 0;
    std::vector<bench::TruthChord> estimate;
    std::istringstream lines(readFile(folder / "chords.txt"));
    std::string line;
    // Each line is "seconds symbol". Each chord ends where the next starts, and the last runs 10 s
    // past the song, as in fitScore.
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        bench::TruthChord c = parseSymbol(line.substr(space + 1));
        c.start = std::atof(line.substr(0, space).c_str());
        if (!estimate.empty())
            estimate.back().end = c.start;
        c.end = t.duration + 10;
        estimate.push_back(c);
    }
    pugi::xml_document score;
    score.load_file(out.mscx.c_str());
    // The key is read from the score's KeySig: the accidental count gives the number of fifths,
    // and the mode gives minor or major.
    int fifths = score.select_node("//KeySig/accidental").node().text().as_int();
    bool minor = std::string(score.select_node("//KeySig/mode").node().child_value()) == "minor";
    // Seven semitones per fifth gives the major tonic, and minor adds 9 for the relative minor.
    // Fifths 2 gives 14 % 12 = 2 (D), or 11 (B) when minor. Fifths −1 gives −7, plus 12 = 5 (F);
    // the +12 keeps a negative remainder in range.
    int tonic = ((fifths * 7) % 12 + 12 + (minor ? 9 : 0)) % 12;

    auto majmin = bench::chordRecall(t.chords, estimate, t.duration, false);
    auto sevenths = bench::chordRecall(t.chords, estimate, t.duration, true);
    f.majminCorrect = majmin.correct;
    f.majminTotal = majmin.total;
    f.seventhsCorrect = sevenths.correct;
    f.seventhsTotal = sevenths.total;
    // Beats and downbeats are matched within 70 ms. The offsets of the matched beats feed the
    // timing rows of the totals.
    f.beatF = bench::fMeasure(t.beats, beats, 0.07, true);
    f.beatOffsets = bench::matchedOffsets(t.beats, beats, 0.07, true);
    f.downbeatF = bench::fMeasure(t.downbeats, downbeats, 0.07, true);
    f.key = bench::mirexKeyScore(t.tonic, t.minor, tonic, minor);
    // The tempo counts only within 4 % of the truth, so 120 bpm accepts 115.2 to 124.8. A reading
    // at half or double speed scores 0.
    f.tempo = std::abs(bpm - t.bpm) <= 0.04 * t.bpm ? 1 : 0;
    auto sections = engine::findSections(song.mix, quiet);
    std::vector<double> found;
    // The first section's start is the song's start, not a boundary, so only the later starts are
    // scored.
    for (std::size_t s = 1; s < sections.size(); ++s)
        found.push_back(sections[s].start);
    if (confusion)
        addConfusion(f, t, estimate);
    f.boundaries3 = bench::fMeasure(t.boundaries, found, 3.0, false);
    f.boundaries05 = bench::fMeasure(t.boundaries, found, 0.5, false);
    if (verbose) {
        std::printf("  key %d%s est %d%s; boundaries:", t.tonic, t.minor ? "m" : "", tonic, minor ? "m" : "");
        for (double b : t.boundaries)
            std::printf(" %.1f", b);
        std::printf("\n  found:");
        for (const auto &s : sections)
            std::printf(" %.1f %s", s.start, s.title.c_str());
        std::printf("\n");
        // Prints the first 40 truth chords, each beside the estimate that covers the time 0.2 s
        // after it starts. The estimate shows as −9 and "-" when none covers that time.
        for (std::size_t k = 0; k < t.chords.size() && k < 40; ++k) {
            const bench::TruthChord *e = nullptr;
            for (const auto &c : estimate)
                if (t.chords[k].start + 0.2 >= c.start && t.chords[k].start + 0.2 < c.end)
                    e = &c;
            std::printf("  %6.1f truth %2d %-5s est %2d %-5s\n", t.chords[k].start, t.chords[k].root,
                        t.chords[k].quality.c_str(), e ? e->root : -9, e ? e->quality.c_str() : "-");
        }
    }
    if (stems) {
        fs::create_directories(folder / "stems");
        // Every separated stem is scored. A part the song has is scored by SDR against its mono
        // signal; a part the song lacks is scored by its stem's level in dB against the mix.
        auto files = engine::separateStems(song.mix, folder / "stems", models, quiet);
        const double mixLevel = bench::levelDb(engine::decodeAudioFile(song.mix.string()).mono());
        for (const auto &[name, path] : files) {
            const std::vector<float> stem = engine::decodeAudioFile(path.string()).mono();
            if (song.stems.count(name))
                f.sdr[name] = bench::sdr(song.stems.at(name), stem);
            else
                f.absentLevel[name] = bench::levelDb(stem) - mixLevel;
        }
    }
    return f;
}

double meanOf(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    // The arithmetic mean, or 0 for an empty list.
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Totals for one sound font's column. The jazz tunes are summed apart from the generated songs,
// whose figures are the ones compared against targets.
struct Column {
    Figures sum; // chord times summed, the rest summed over songs
    int songs = 0;
    // Chord time of the generated songs whose truth is marked rootless.
    Figures rootless;
    Figures standards; // the jazz tunes
    int standardSongs = 0;
    // The count and the summed 3 s boundary F of the generated songs marked constantTexture.
    int constantSongs = 0;
    double constantBoundaries = 0;
    int belowHalf = 0; // songs and tunes whose boundaries score under 0.5 at 3 s
    // For each stem name, the summed SDR and the number of songs that gave one.
    std::map<std::string, std::pair<double, int>> sdr;
    // Each song's beat offsets less that song's mean offset: the unsteadiness a click on them would have.
    std::vector<double> beatSpread;

    std::map<std::string, Figures> styles;                          // chord times by style
    std::map<std::string, std::map<std::string, double>> confusion; // of the jazz tunes

    void add(const Figures &f, const bench::SongTruth &t)
    {
        // Counted for every song before the split, tunes included.
        belowHalf += f.boundaries3 < 0.5 ? 1 : 0;
        Figures &style = styles[t.style];
        style.majminCorrect += f.majminCorrect;
        style.majminTotal += f.majminTotal;
        style.seventhsCorrect += f.seventhsCorrect;
        style.seventhsTotal += f.seventhsTotal;
        // The jazz tunes have figures of their own; the others stay comparable from run to run.
        if (t.style == "standard") {
            for (const auto &[truth, found] : f.confusion)
                for (const auto &[label, beats] : found)
                    confusion[truth][label] += beats;
            standards.majminCorrect += f.majminCorrect;
            standards.majminTotal += f.majminTotal;
            standards.seventhsCorrect += f.seventhsCorrect;
            standards.seventhsTotal += f.seventhsTotal;
            standards.key += f.key;
            standards.boundaries3 += f.boundaries3;
            ++standardSongs;
            // Tunes return here. Beat, tempo, 0.5 s boundaries, SDR, rootless and constant-texture
            // figures come from the generated songs only.
            return;
        }
        sum.majminCorrect += f.majminCorrect;
        sum.majminTotal += f.majminTotal;
        sum.seventhsCorrect += f.seventhsCorrect;
        sum.seventhsTotal += f.seventhsTotal;
        sum.beatF += f.beatF;
        sum.beatOffsets.insert(sum.beatOffsets.end(), f.beatOffsets.begin(), f.beatOffsets.end());
        // Removing each song's own mean leaves only the jitter: offsets of +10, +12 and +14 ms
        // become −2, 0 and +2.
        const double songMean = meanOf(f.beatOffsets);
        for (double d : f.beatOffsets)
            beatSpread.push_back(d - songMean);
        sum.downbeatF += f.downbeatF;
        sum.key += f.key;
        sum.tempo += f.tempo;
        sum.boundaries3 += f.boundaries3;
        sum.boundaries05 += f.boundaries05;
        ++songs;
        if (t.rootless) {
            rootless.majminCorrect += f.majminCorrect;
            rootless.majminTotal += f.majminTotal;
            rootless.seventhsCorrect += f.seventhsCorrect;
            rootless.seventhsTotal += f.seventhsTotal;
        }
        if (t.constantTexture) {
            ++constantSongs;
            constantBoundaries += f.boundaries3;
        }
        for (const auto &[name, v] : f.sdr) {
            sdr[name].first += v;
            sdr[name].second += 1;
        }
    }
};

// The population standard deviation (dividing by n), or 0 for an empty list.
double deviationOf(const std::vector<double> &values)
{
    const double mean = meanOf(values);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return values.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(values.size()));
}

// Summary of beat offsets: mean, mean, 95th-percentile and largest magnitude in ms, and the share
// within 5 ms.
struct OffsetFigures {
    double mean = 0, meanAbs = 0, p95 = 0, max = 0, within5 = 0;
};

// Milliseconds, but the share within 5 ms.
OffsetFigures offsetFigures(std::vector<double> offsets)
{
    OffsetFigures o;
    // No offsets leaves every figure at zero, avoiding a division by zero and an index into an
    // empty vector.
    if (offsets.empty())
        return o;
    std::vector<double> magnitudes;
    for (double d : offsets) {
        o.mean += d;
        o.meanAbs += std::abs(d);
        o.within5 += std::abs(d) <= 0.005 ? 1 : 0;
        magnitudes.push_back(std::abs(d));
    }
    const double n = static_cast<double>(offsets.size());
    std::sort(magnitudes.begin(), magnitudes.end());
    o.mean *= 1000 / n;
    o.meanAbs *= 1000 / n;
    o.within5 /= n;
    // The 95th percentile takes the rank floor(0.95 × (n − 1)) in the sorted magnitudes. With 21
    // offsets that is index 19, the second largest.
    o.p95 = 1000 * magnitudes[static_cast<std::size_t>(0.95 * (n - 1))];
    o.max = 1000 * magnitudes.back();
    return o;
}

// Prints one row of the totals table with the same unit in both columns. The met cell is blank
// when there is no target, and "yes" or "NO" otherwise.
void row(const char *name, double fit, double report, const char *unit, const char *target, bool met)
{
    std::printf("| %-44s | %8.3f %-2s | %8.3f %-2s | %-9s | %-4s |\n", name, fit, unit, report, unit, target,
                *target == '\0' ? "" : (met ? "yes" : "NO"));
}

void printTotals(const Column &fit, const Column &report)
{
    std::printf(
        "\nEngine accuracy on %d synthesised songs (fluidsynth; pop, band, jazz, ballad; 4/4, 3/4, 6/8; "
        "24 keys) and %d jazz tunes\nModels are fitted on the first column; targets hold on the second.\n\n",
        report.songs, report.standardSongs);
    std::printf("| %-44s | %-11s | %-11s | %-9s | %-4s |\n", "figure", "TimGM6mb", "MuseScore", "target",
                "met");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(13, '-').c_str(),
                std::string(13, '-').c_str(), std::string(11, '-').c_str(), std::string(6, '-').c_str());
    // The song count is floored at 1, so a column with no generated songs divides its zero sums by
    // 1.
    auto n = [](const Column &c) { return static_cast<double>(std::max(1, c.songs)); };
    auto majmin = [](const Figures &f) { return ratio(f.majminCorrect, f.majminTotal); };
    auto sevenths = [](const Figures &f) { return ratio(f.seventhsCorrect, f.seventhsTotal); };
    row("chords majmin (time-weighted)", majmin(fit.sum), majmin(report.sum), "", ">= 0.85",
        majmin(report.sum) >= 0.85);
    row("chords sevenths (time-weighted)", sevenths(fit.sum), sevenths(report.sum), "", ">= 0.75",
        sevenths(report.sum) >= 0.75);
    row("chords majmin, rootless over walking bass", majmin(fit.rootless), majmin(report.rootless), "",
        ">= 0.75", majmin(report.rootless) >= 0.75);
    row("chords sevenths, rootless over walking bass", sevenths(fit.rootless), sevenths(report.rootless), "",
        "", true);
    row("chords majmin, jazz tunes", majmin(fit.standards), majmin(report.standards), "", ">= 0.85",
        majmin(report.standards) >= 0.85);
    row("chords sevenths, jazz tunes", sevenths(fit.standards), sevenths(report.standards), "", ">= 0.70",
        sevenths(report.standards) >= 0.70);
    // The key is averaged per tune, and ratio gives 0 when the column has no tunes.
    row("key of the jazz tunes (MIREX weighted)", ratio(fit.standards.key, fit.standardSongs),
        ratio(report.standards.key, report.standardSongs), "", "", true);
    row("key (MIREX weighted)", fit.sum.key / n(fit), report.sum.key / n(report), "", ">= 0.9",
        report.sum.key / n(report) >= 0.9);
    row("beat F (70 ms)", fit.sum.beatF / n(fit), report.sum.beatF / n(report), "", ">= 0.95",
        report.sum.beatF / n(report) >= 0.95);
    const OffsetFigures fitOffsets = offsetFigures(fit.sum.beatOffsets);
    const OffsetFigures reportOffsets = offsetFigures(report.sum.beatOffsets);
    row("beat time, mean offset (late +)", fitOffsets.mean, reportOffsets.mean, "ms", "", true);
    row("beat time, mean |offset|", fitOffsets.meanAbs, reportOffsets.meanAbs, "ms", "", true);
    row("beat time, 95th percentile |offset|", fitOffsets.p95, reportOffsets.p95, "ms", "", true);
    row("beat time, largest |offset| (within 70 ms)", fitOffsets.max, reportOffsets.max, "ms", "", true);
    row("beats within 5 ms (share of those within 70)", fitOffsets.within5, reportOffsets.within5, "", "",
        true);
    const OffsetFigures fitSpread = offsetFigures(fit.beatSpread);
    const OffsetFigures reportSpread = offsetFigures(report.beatSpread);
    row("beat time less its song's mean, mean |offset|", fitSpread.meanAbs, reportSpread.meanAbs, "ms", "",
        true);
    row("beat time less its song's mean, 95th pct", fitSpread.p95, reportSpread.p95, "ms", "", true);
    row("beat time less its song's mean, within 5 ms", fitSpread.within5, reportSpread.within5, "", "", true);
    row("downbeat F (70 ms)", fit.sum.downbeatF / n(fit), report.sum.downbeatF / n(report), "", ">= 0.9",
        report.sum.downbeatF / n(report) >= 0.9);
    row("tempo within 4 % (share of songs)", fit.sum.tempo / n(fit), report.sum.tempo / n(report), "",
        ">= 0.95", report.sum.tempo / n(report) >= 0.95);
    row("boundary F at 3 s, all songs", fit.sum.boundaries3 / n(fit), report.sum.boundaries3 / n(report), "",
        ">= 0.85", report.sum.boundaries3 / n(report) >= 0.85);
    auto tunes = [](const Column &c) { return static_cast<double>(std::max(1, c.standardSongs)); };
    row("boundary F at 3 s, jazz tunes", fit.standards.boundaries3 / tunes(fit),
        report.standards.boundaries3 / tunes(report), "", "", true);
    // The counts are passed as doubles, so they print with three decimals like the other rows.
    row("songs and tunes under 0.5 at 3 s (count)", fit.belowHalf, report.belowHalf, "", "0",
        report.belowHalf == 0);
    double fitConstant = ratio(fit.constantBoundaries, fit.constantSongs);
    double reportConstant = ratio(report.constantBoundaries, report.constantSongs);
    row("boundary F at 3 s, constant-texture songs", fitConstant, reportConstant, "", ">= 0.6",
        reportConstant >= 0.6);
    row("boundary F at 0.5 s, all songs", fit.sum.boundaries05 / n(fit), report.sum.boundaries05 / n(report),
        "", "", true);
    std::printf("\nChords by style (majmin / sevenths)\n\n| %-9s | %-15s | %-15s |\n", "style", "TimGM6mb",
                "MuseScore");
    // The style rows follow the reporting column. A style the fitting column lacks shows zeros
    // there.
    for (const auto &[style, figures] : report.styles) {
        const Figures &fitted = fit.styles.count(style) ? fit.styles.at(style) : Figures{};
        std::printf("| %-9s | %.3f / %.3f   | %.3f / %.3f   |\n", style.c_str(), majmin(fitted),
                    sevenths(fitted), majmin(figures), sevenths(figures));
    }
    if (!report.confusion.empty()) {
        std::printf("\nJazz tunes, MuseScore General: beats by the truth's chord and what was read\n");
        for (const auto &[truth, found] : report.confusion) {
            double all = 0;
            for (const auto &[label, beats] : found)
                all += beats;
            std::vector<std::pair<double, std::string>> sorted;
            for (const auto &[label, beats] : found)
                sorted.push_back({-beats, label});
            std::sort(sorted.begin(), sorted.end());
            std::printf("  %-48s %4.0f beats:", truth.c_str(), all);
            for (std::size_t i = 0; i < sorted.size() && i < 5; ++i)
                std::printf(" %s %.0f%%,", sorted[i].second.c_str(), -100 * sorted[i].first / all);
            std::printf("\n");
        }
    }
    std::printf("\n");
    double sum = 0;
    int count = 0;
    // Stems are only separated on the reported font, so the fitting column is printed as 0 for
    // every SDR row.
    for (const auto &[name, v] : report.sdr) {
        std::string label = "stem SDR, " + name;
        row(label.c_str(), 0, v.first / v.second, "dB", "", true);
        sum += v.first / v.second;
        ++count;
    }
    if (count)
        row("stem SDR, mean", 0, sum / count, "dB", ">= 4 dB", sum / count >= 4);
}

// Prints one line per song: its style and flags, the fitting column's chord figures, then the
// reporting column's figures. Beat offsets are shown in ms as mean, deviation and largest
// magnitude.
void printSong(const bench::SongTruth &t, const Figures &fit, const Figures &report)
{
    std::string flags = t.style;
    flags += t.constantTexture ? " same" : " texture";
    if (t.rootless)
        flags += " rootless";
    if (t.swing)
        flags += " swing";
    if (t.twoChordsABar)
        flags += " 2/bar";
    std::printf(
        "%-7s %-32s %d/%d %3.0f  fit mm %.2f 7th %.2f | mm %.2f 7th %.2f beat %.2f %+.1f ms sd %.1f max %.1f "
        "down %.2f tempo %.0f key %.1f bF3 %.2f bF.5 %.2f\n",
        t.name.c_str(), flags.c_str(), t.beatsPerBar, t.beatUnit, t.bpm,
        ratio(fit.majminCorrect, fit.majminTotal), ratio(fit.seventhsCorrect, fit.seventhsTotal),
        ratio(report.majminCorrect, report.majminTotal), ratio(report.seventhsCorrect, report.seventhsTotal),
        report.beatF, 1000 * meanOf(report.beatOffsets), 1000 * deviationOf(report.beatOffsets),
        offsetFigures(report.beatOffsets).max, report.downbeatF, report.tempo, report.key, report.boundaries3,
        report.boundaries05);
    for (const auto &[name, v] : report.sdr)
        std::printf("        SDR %s %.2f dB\n", name.c_str(), v);
    for (const auto &[name, v] : report.absentLevel)
        std::printf("        %s absent from the song: its stem %.1f dB against the mix\n", name.c_str(), v);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    // This is the child mode used by measured(): a job, an audio path and a folder. Only that job
    // runs, so the parent's rusage for this process counts it alone.
    if (argc == 4 && (!std::strcmp(argv[1], "--run-render") || !std::strcmp(argv[1], "--run-stems") ||
                      !std::strcmp(argv[1], "--run-sections"))) {
        auto quiet = [](const std::string &, double) {};
        if (!std::strcmp(argv[1], "--run-sections")) {
            // The sections job needs only the audio; the folder argument is not used.
            engine::findSections(argv[2], quiet);
            return 0;
        }
        const engine::Models models = engine::Models::load(modelsDir());
        if (!std::strcmp(argv[1], "--run-render"))
            engine::renderChart(argv[2], argv[3], {"Speed", "lead", false}, models, quiet);
        else
            engine::separateStems(argv[2], argv[3], models, quiet);
        return 0;
    }
    // The defaults are 32 generated songs, 10 tunes, all songs, and 4 threads. Unknown arguments
    // are ignored, and so is an option given without its value.
    int songs = 32, standards = 10, only = -1, jobs = 4;
    bool stems = false, speed = true, verbose = false, fit = false, confusion = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--songs") && i + 1 < argc)
            songs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--standards") && i + 1 < argc)
            standards = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--stems"))
            stems = true;
        else if (!std::strcmp(argv[i], "--no-speed"))
            speed = false;
        else if (!std::strcmp(argv[i], "--verbose"))
            verbose = true;
        else if (!std::strcmp(argv[i], "--fit"))
            fit = true;
        else if (!std::strcmp(argv[i], "--confusion"))
            confusion = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = std::atoi(argv[++i]) - 1;
        else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
    }
    // A quick run uses one generated song on one thread, with stems on, so that every job runs.
    if (bench::quick()) {
        songs = 1;
        standards = 0;
        jobs = 1;
        stems = true;
    }
    // If a tool or font is missing, a normal run reports it and exits 0. A quick run exits 1, so
    // the missing dependency counts as a failure.
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0 || !fs::exists(fittingFont.path) ||
        !fs::exists(reportingFont.path)) {
        std::printf(
            "engine_accuracy: needs fluidsynth, %s and %s (scripts/deps/analysis-engine.txt); skipped.\n",
            fittingFont.path, reportingFont.path);
        return bench::quick() ? 1 : 0;
    }
    // mkdtemp fills in the XXXXXX of pattern in place. The folder holds every render and is
    // removed before returning.
    char pattern[] = "/tmp/engine-accuracy-XXXXXX";
    fs::path work = mkdtemp(pattern);
    // --fit only fits the models: no figures are printed, and the temporary folder is removed
    // before exiting.
    if (fit) {
        int status = fitModels(songs, standards, jobs, work);
        fs::remove_all(work);
        return status;
    }
    const engine::Models models = engine::Models::load(modelsDir());
    // The figures hold on the reporting font; a quick run takes the fitting font, far quicker to load.
    const SoundFont &reported = bench::quick() ? fittingFont : reportingFont;

    // Songs are independent: several at once, the results gathered and printed in song order.
    std::vector<int> indices;
    for (int i = 0; i < songs + standards; ++i)
        if (only < 0 || i == only)
            indices.push_back(i);
    // figures[0] is the fitting font and figures[1] the reporting font. In a quick run the
    // reported font is the fitting one, so only figures[0] is filled and the reporting column
    // stays at zero.
    struct Result {
        bench::SongTruth truth;
        Figures figures[2];
    };
    std::vector<Result> results(indices.size());
    std::atomic<std::size_t> next{0};
    std::mutex printing;
    auto worker = [&] {
        for (std::size_t k = next++; k < indices.size(); k = next++) {
            const int i = indices[k];
            auto midi = composeNumbered(i, songs);
            fs::path folder = work / midi.truth.name;
            results[k].truth = midi.truth;
            int column = 0;
            // column advances even for a skipped font, so figures[0] always belongs to the fitting
            // font.
            for (const SoundFont *font : {&fittingFont, &reportingFont}) {
                if (bench::quick() && font != &reported) {
                    ++column;
                    continue;
                }
                RenderedSong song = renderSong(midi, folder, font->path);
                if (verbose) {
                    std::lock_guard lock(printing);
                    std::printf("%s, %s\n", midi.truth.name.c_str(), font->label);
                }
                // Stems and confusion run only on the reported font, so the SDR, absent-stem and
                // confusion figures all come from it.
                results[k].figures[column] = evaluate(song, folder, models, stems && font == &reported,
                                                      verbose, confusion && font == &reported);
                // The song's folder is cleared after each font, so the next render starts empty.
                fs::remove_all(folder);
                ++column;
            }
        }
    };
    std::vector<std::thread> threads;
    // Verbose forces a single thread, so one song's printout is not interleaved with another's.
    for (int t = 0; t < std::max(1, verbose ? 1 : jobs); ++t)
        threads.emplace_back(worker);
    for (auto &t : threads)
        t.join();
    Column fitColumn, reportColumn;
    // Results are added and printed in song order, whichever thread finished first.
    for (const Result &r : results) {
        fitColumn.add(r.figures[0], r.truth);
        reportColumn.add(r.figures[1], r.truth);
        printSong(r.truth, r.figures[0], r.figures[1]);
    }
    printTotals(fitColumn, reportColumn);

    if (speed) {
        // A little over four minutes (a quick run's is as short as a song is made, and cut shorter).
        auto midi = bench::composeSong(1000, bench::sized(270.0, 30.0));
        RenderedSong song = renderSong(midi, work / "speed", reported.path);
        double length = song.truth.duration;
        // Each measured job runs in its own child process on the same mix. The render writes its
        // output into the speed folder.
        auto render = measured("--run-render", song.mix, work / "speed");
        auto sections = measured("--run-sections", song.mix, work / "speed");
        std::printf("\nSpeed on one core, a %.0f-second song\n\n", length);
        std::printf("| %-44s | %11s | %-9s | %-4s |\n", "figure", "value", "target", "met");
        auto line = [](const char *name, double value, const char *unit, const char *target, bool met) {
            std::printf("| %-44s | %8.2f %-2s | %-9s | %-4s |\n", name, value, unit, target,
                        met ? "yes" : "NO");
        };
        line("render CPU", render.first, "s", "", true);
        // Speed is song seconds per CPU second: a 270 s song rendered in 9 s of CPU is 30×.
        line("render speed (x real time)", length / render.first, "x", ">= 24x", length / render.first >= 24);
        line("render peak memory", render.second, "MB", "< 1024 MB", render.second < 1024);
        line("sections CPU", sections.first, "s", "", true);
        line("sections speed (x real time)", length / sections.first, "x", ">= 50x",
             length / sections.first >= 50);
        if (stems) {
            fs::create_directories(work / "speed" / "stems");
            // Stems are measured only with --stems. The separation writes into speed/stems, and
            // the SDR loop below reads each part's file back from there by name.
            auto separation = measured("--run-stems", song.mix, work / "speed" / "stems");
            line("stems CPU", separation.first, "s", "< 240 s", separation.first < 240);
            line("stems speed (x real time)", length / separation.first, "x", "", true);
            line("stems peak memory", separation.second, "MB", "< 1024 MB", separation.second < 1024);
            // How well the parts come apart, on the same song (MuseScore General).
            for (const auto &[name, reference] : song.stems) {
                auto stem = engine::decodeAudioFile((work / "speed" / "stems" / (name + ".wav")).string());
                std::string label = "stem SDR, " + name;
                line(label.c_str(), bench::sdr(reference, stem.mono()), "dB", "", true);
            }
            // The same song without its tune: the vocals stem should be all but silent.
            RenderedSong voiceless = renderSong(midi, work / "voiceless", reported.path, "vocals");
            fs::create_directories(work / "voiceless" / "stems");
            // This separation runs in this process and is not timed; only its vocals stem is used.
            auto files = engine::separateStems(voiceless.mix, work / "voiceless" / "stems", models,
                                               [](const std::string &, double) {});
            // The vocals stem's level minus the mix's level, in dB. A value of −40 or lower meets
            // the target.
            const double below = bench::levelDb(engine::decodeAudioFile(files.at("vocals").string()).mono()) -
                                 bench::levelDb(engine::decodeAudioFile(voiceless.mix.string()).mono());
            line("vocals stem of the song without a voice, vs the mix", below, "dB", "<= -40 dB",
                 below <= -40);
        }
    }
    // Removes the whole temporary tree, including the speed and voiceless renders.
    fs::remove_all(work);
    return 0;
}
