// Renders songs with known ground truth through a General MIDI synthesiser (fluidsynth with the
// TimGM6mb sound font), runs the engine's render, sections and stems work on them, and prints the
// standard scores and the speed beside their targets.
//   engine_accuracy [--songs N] [--no-stems] [--no-speed] [--verbose]
#include "Analysis.h"
#include "Audio.h"
#include "Jobs.h"
#include "MidiSong.h"
#include "Scores.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace brisola;
namespace fs = std::filesystem;

namespace {

const char *const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string modelsDir()
{
    if (const char *dir = std::getenv("BRISOLA_MODELS_DIR"))
        return dir;
    return BZ_MODELS_SOURCE_DIR;
}

struct RenderedSong {
    bench::SongTruth truth;
    fs::path mix;
    std::map<std::string, std::vector<float>> stems; // mono, as mixed
};

// Synthesises each stem with fluidsynth and sums them into the mix.
RenderedSong renderSong(const bench::MidiSong &song, const fs::path &folder)
{
    RenderedSong out;
    out.truth = song.truth;
    fs::create_directories(folder);
    std::map<std::string, engine::AudioBuffer> audio;
    std::size_t frames = 0;
    for (const auto &[name, midi] : song.stems) {
        fs::path mid = folder / (name + ".mid"), wav = folder / (name + ".wav");
        std::ofstream(mid, std::ios::binary)
            .write(reinterpret_cast<const char *>(midi.data()), static_cast<std::streamsize>(midi.size()));
        std::string command = "fluidsynth -ni -q -g 0.6 -r 44100 -F '" + wav.string() + "' -T wav " +
                              soundFont + " '" + mid.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(wav))
            throw std::runtime_error("fluidsynth could not render " + mid.string());
        audio[name] = engine::decodeAudioFile(wav.string());
        frames = std::max(frames, audio[name].frames());
    }
    std::vector<float> mix(frames * 2, 0.0f);
    for (auto &[name, a] : audio) {
        for (std::size_t i = 0; i < a.frames(); ++i)
            for (int c = 0; c < 2; ++c)
                mix[2 * i + c] += a.samples[i * a.channels + (a.channels == 2 ? c : 0)];
    }
    float peak = 0;
    for (float x : mix)
        peak = std::max(peak, std::abs(x));
    float gain = peak > 0 ? 0.9f / peak : 1.0f;
    for (float &x : mix)
        x *= gain;
    for (auto &[name, a] : audio) {
        std::vector<float> mono(frames, 0.0f);
        for (std::size_t i = 0; i < a.frames(); ++i)
            mono[i] =
                gain * (a.channels == 2 ? 0.5f * (a.samples[2 * i] + a.samples[2 * i + 1]) : a.samples[i]);
        out.stems[name] = std::move(mono);
    }
    out.mix = folder / "mix.wav";
    engine::writeWav(out.mix.string(), mix, 44100, 2);
    return out;
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bench::TruthChord parseSymbol(const std::string &symbol)
{
    bench::TruthChord c;
    if (symbol.empty() || symbol == "No Chord" || symbol[0] < 'A' || symbol[0] > 'G')
        return c;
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
    std::string suffix =
        symbol.substr(i, symbol.find('/') == std::string::npos ? std::string::npos : symbol.find('/') - i);
    static const std::map<std::string, std::string> qualities = {
        {"", "maj"},    {"m", "min"},   {"7", "7"},      {"maj7", "maj7"},
        {"m7", "min7"}, {"dim", "dim"}, {"sus4", "sus4"}};
    auto q = qualities.find(suffix);
    c.root = (root + 12) % 12;
    c.quality = q == qualities.end() ? "maj" : q->second;
    return c;
}

struct Totals {
    double majminCorrect = 0, majminTotal = 0, seventhsCorrect = 0, seventhsTotal = 0;
    double beatF = 0, downbeatF = 0, key = 0, tempo = 0, boundaries = 0;
    int songs = 0;
    std::map<std::string, std::pair<double, int>> sdr;
};

// Runs this program again on one job in a fresh process and reports its CPU seconds and peak memory.
std::pair<double, double> measured(const char *job, const fs::path &audio, const fs::path &folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "engine_accuracy", job, audio.c_str(), folder.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void row(const char *name, double value, const char *unit, const char *target, bool met)
{
    std::printf("| %-38s | %9.3f %-4s | %-12s | %-4s |\n", name, value, unit, target,
                *target == '\0' ? "" : (met ? "yes" : "NO"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && (!std::strcmp(argv[1], "--run-render") || !std::strcmp(argv[1], "--run-stems"))) {
        const engine::Models models = engine::Models::load(modelsDir());
        auto quiet = [](const std::string &, double) {};
        if (!std::strcmp(argv[1], "--run-render"))
            engine::renderChart(argv[2], argv[3], {"Speed", "lead", false}, models, quiet);
        else
            engine::separateStems(argv[2], argv[3], models, quiet);
        return 0;
    }
    int songs = 30, only = -1;
    bool stems = true, speed = true, verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--songs") && i + 1 < argc)
            songs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-stems"))
            stems = false;
        else if (!std::strcmp(argv[i], "--no-speed"))
            speed = false;
        else if (!std::strcmp(argv[i], "--verbose"))
            verbose = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = std::atoi(argv[++i]) - 1;
    }
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0 || !fs::exists(soundFont)) {
        std::printf("engine_accuracy: needs fluidsynth and %s (scripts/deps/analysis-engine.txt); skipped.\n",
                    soundFont);
        return 0;
    }
    char pattern[] = "/tmp/engine-accuracy-XXXXXX";
    fs::path work = mkdtemp(pattern);
    const engine::Models models = engine::Models::load(modelsDir());
    auto quiet = [](const std::string &, double) {};

    Totals totals;
    for (int i = 0; i < songs; ++i) {
        if (only >= 0 && i != only)
            continue;
        double seconds = 30 + (i * 37) % 61;
        auto midi = bench::composeSong(i, seconds);
        fs::path folder = work / midi.truth.name;
        RenderedSong song = renderSong(midi, folder);
        const auto &t = song.truth;

        engine::RenderOptions options{t.name, "lead", false};
        auto out = engine::renderChart(song.mix, folder, options, models, quiet);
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
        int fifths = score.select_node("//KeySig/accidental").node().text().as_int();
        bool minor = std::string(score.select_node("//KeySig/mode").node().child_value()) == "minor";
        int tonic = ((fifths * 7) % 12 + 12 + (minor ? 9 : 0)) % 12;

        auto majmin = bench::chordRecall(t.chords, estimate, t.duration, false);
        auto sevenths = bench::chordRecall(t.chords, estimate, t.duration, true);
        double beatF = bench::fMeasure(t.beats, beats, 0.07, true);
        double downbeatF = bench::fMeasure(t.downbeats, downbeats, 0.07, true);
        double key = bench::mirexKeyScore(t.tonic, t.minor, tonic, minor);
        bool tempoOk = std::abs(bpm - t.bpm) <= 0.04 * t.bpm;
        auto sections = engine::findSections(song.mix, quiet);
        std::vector<double> found;
        for (std::size_t s = 1; s < sections.size(); ++s)
            found.push_back(sections[s].start);
        double boundaries = bench::fMeasure(t.boundaries, found, 3.0, false);
        if (verbose && only >= 0) {
            std::printf("boundaries:");
            for (double b : t.boundaries)
                std::printf(" %.1f", b);
            std::printf("\nfound:");
            for (const auto &s : sections)
                std::printf(" %.1f %s", s.start, s.title.c_str());
            std::printf("\n");
            for (std::size_t k = 0; k < t.chords.size() && k < 24; ++k) {
                const bench::TruthChord *e = nullptr;
                for (const auto &c : estimate)
                    if (t.chords[k].start + 0.2 >= c.start && t.chords[k].start + 0.2 < c.end)
                        e = &c;
                std::printf("%6.1f truth %2d %-5s est %2d %-5s\n", t.chords[k].start, t.chords[k].root,
                            t.chords[k].quality.c_str(), e ? e->root : -9, e ? e->quality.c_str() : "-");
            }
        }

        totals.majminCorrect += majmin.correct;
        totals.majminTotal += majmin.total;
        totals.seventhsCorrect += sevenths.correct;
        totals.seventhsTotal += sevenths.total;
        totals.beatF += beatF;
        totals.downbeatF += downbeatF;
        totals.key += key;
        totals.tempo += tempoOk ? 1 : 0;
        totals.boundaries += boundaries;
        ++totals.songs;

        std::string sdrText;
        if (stems) {
            fs::create_directories(folder / "stems");
            auto files = engine::separateStems(song.mix, folder / "stems", models, quiet);
            for (const auto &[name, path] : files) {
                auto separated = engine::decodeAudioFile(path.string()).mono();
                double value = bench::sdr(song.stems[name], separated);
                totals.sdr[name].first += value;
                totals.sdr[name].second += 1;
                char buf[48];
                std::snprintf(buf, sizeof buf, " %s %.1f", name.c_str(), value);
                sdrText += buf;
            }
        }
        if (verbose)
            std::printf("%-7s %d/%d %5.1f bpm (est %6.1f) key %2d%s (est %2d%s) %4.0fs  majmin %.2f 7ths "
                        "%.2f beatF %.2f "
                        "downF %.2f sect %.2f%s\n",
                        t.name.c_str(), t.beatsPerBar, t.beatUnit, t.bpm, bpm, t.tonic, t.minor ? "m" : " ",
                        tonic, minor ? "m" : " ", t.duration,
                        majmin.total ? majmin.correct / majmin.total : 0,
                        sevenths.total ? sevenths.correct / sevenths.total : 0, beatF, downbeatF, boundaries,
                        sdrText.c_str());
        std::fflush(stdout);
        fs::remove_all(folder);
    }

    std::printf(
        "\nEngine accuracy on %d synthesised songs (fluidsynth, TimGM6mb; 4/4, 3/4, 6/8; 24 keys)\n\n",
        totals.songs);
    std::printf("| %-38s | %-14s | %-12s | %-4s |\n", "figure", "value", "target", "met");
    std::printf("|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(16, '-').c_str(),
                std::string(14, '-').c_str(), std::string(6, '-').c_str());
    const double n = std::max(1, totals.songs);
    double majmin = totals.majminTotal ? totals.majminCorrect / totals.majminTotal : 0;
    double sevenths = totals.seventhsTotal ? totals.seventhsCorrect / totals.seventhsTotal : 0;
    row("chord recall, majmin (duration)", majmin, "", ">= 0.85", majmin >= 0.85);
    row("chord recall, sevenths (duration)", sevenths, "", ">= 0.70", sevenths >= 0.70);
    row("beat F-measure (70 ms)", totals.beatF / n, "", ">= 0.95", totals.beatF / n >= 0.95);
    row("downbeat F-measure (70 ms)", totals.downbeatF / n, "", ">= 0.80", totals.downbeatF / n >= 0.80);
    row("key accuracy (MIREX weighted)", totals.key / n, "", ">= 0.90", totals.key / n >= 0.90);
    row("tempo within 4 %", totals.tempo / n, "", ">= 0.95", totals.tempo / n >= 0.95);
    row("section boundaries F (3 s)", totals.boundaries / n, "", ">= 0.6", totals.boundaries / n >= 0.6);
    if (stems) {
        double sum = 0;
        int count = 0;
        for (const auto &[name, v] : totals.sdr) {
            std::string label = "stem SDR, " + name;
            row(label.c_str(), v.first / v.second, "dB", "", true);
            sum += v.first / v.second;
            ++count;
        }
        row("stem SDR, mean", count ? sum / count : 0, "dB", ">= 4 dB", count && sum / count >= 4);
    }

    if (speed) {
        auto midi = bench::composeSong(1000, 240);
        RenderedSong song = renderSong(midi, work / "speed");
        double length = song.truth.duration;
        auto render = measured("--run-render", song.mix, work / "speed");
        row("render CPU, 4-minute song", render.first, "s", "< 10 s", render.first < 10);
        row("render speed (x real time, one core)", length / render.first, "x", ">= 24x",
            length / render.first >= 24);
        row("render peak memory", render.second, "MB", "< 1024 MB", render.second < 1024);
        if (stems) {
            auto separation = measured("--run-stems", song.mix, work / "speed");
            row("stems CPU, 4-minute song", separation.first, "s", "< 240 s", separation.first < 240);
            row("stems peak memory", separation.second, "MB", "< 1024 MB", separation.second < 1024);
        }
    }
    fs::remove_all(work);
    return 0;
}
