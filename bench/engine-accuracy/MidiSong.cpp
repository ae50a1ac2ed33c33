#include "MidiSong.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace brisola::bench {

std::vector<int> intervalsOf(const std::string &q)
{
    static const std::map<std::string, std::vector<int>> table = {
        {"maj", {0, 4, 7}},      {"min", {0, 3, 7}}, {"7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},
        {"min7", {0, 3, 7, 10}}, {"dim", {0, 3, 6}}, {"sus4", {0, 5, 7}}};
    auto it = table.find(q);
    return it == table.end() ? std::vector<int>{0, 4, 7} : it->second;
}

namespace {

constexpr int ticksPerQuarter = 480;

struct Event {
    long tick;
    std::vector<uint8_t> bytes;
};

// A format-0 Standard MIDI File from timed events.
std::vector<uint8_t> smf(std::vector<Event> events, int microsPerQuarter, int numerator, int denominatorPower)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    auto varlen = [&](unsigned long v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7f;
        while (v >>= 7)
            buf[n++] = static_cast<uint8_t>((v & 0x7f) | 0x80);
        while (n)
            track.push_back(buf[--n]);
    };
    varlen(0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16),
                               uint8_t(microsPerQuarter >> 8), uint8_t(microsPerQuarter)});
    varlen(0);
    track.insert(track.end(), {0xFF, 0x58, 0x04, uint8_t(numerator), uint8_t(denominatorPower), 24, 8});
    long last = 0;
    for (const auto &e : events) {
        varlen(static_cast<unsigned long>(std::max(0L, e.tick - last)));
        last = std::max(last, e.tick);
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    varlen(ticksPerQuarter);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {'M',
                                'T',
                                'h',
                                'd',
                                0,
                                0,
                                0,
                                6,
                                0,
                                0,
                                0,
                                1,
                                uint8_t(ticksPerQuarter >> 8),
                                uint8_t(ticksPerQuarter & 0xff),
                                'M',
                                'T',
                                'r',
                                'k'};
    uint32_t len = static_cast<uint32_t>(track.size());
    out.insert(out.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

struct Part {
    int channel;
    std::vector<Event> events;
    void program(int p) { events.push_back({0, {uint8_t(0xC0 | channel), uint8_t(p)}}); }
    void note(long tick, long length, int key, int velocity)
    {
        events.push_back({tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
        events.push_back({tick + std::max(1L, length), {uint8_t(0x80 | channel), uint8_t(key), 0}});
    }
};

struct Degree {
    int offset; // semitones above the tonic
    std::string quality;
};

} // namespace

MidiSong composeSong(int index, double targetSeconds)
{
    std::mt19937 rng(static_cast<uint32_t>(1000 + index));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    MidiSong song;
    SongTruth &t = song.truth;
    static const int meters[3][2] = {{4, 4}, {3, 4}, {6, 8}};
    int meter = index % 5 == 2 ? 1 : (index % 5 == 4 ? 2 : 0);
    t.beatsPerBar = meters[meter][0];
    t.beatUnit = meters[meter][1];
    t.bpm = std::round(t.beatUnit == 8 ? uniform(110, 180) : uniform(60, 180));
    t.tonic = (index * 7) % 12;
    t.minor = (index / 12) % 2 == 1 ? index % 2 == 0 : index % 2 == 1;
    t.name = "song" + std::to_string(index + 1);

    // Diatonic progressions with triads and sevenths; each section has its own.
    std::vector<std::vector<Degree>> majorProgressions = {
        {{0, "maj"}, {7, "maj"}, {9, "min"}, {5, "maj"}},  {{0, "maj7"}, {9, "min7"}, {2, "min7"}, {7, "7"}},
        {{5, "maj"}, {7, "maj"}, {0, "maj"}, {0, "maj"}},  {{9, "min"}, {5, "maj7"}, {0, "maj"}, {7, "sus4"}},
        {{2, "min7"}, {7, "7"}, {0, "maj7"}, {0, "maj7"}}, {{4, "min"}, {9, "min"}, {2, "min"}, {7, "7"}},
        {{0, "maj"}, {5, "maj"}, {11, "dim"}, {4, "min7"}}};
    std::vector<std::vector<Degree>> minorProgressions = {
        {{0, "min"}, {8, "maj"}, {3, "maj"}, {10, "maj"}},  {{0, "min7"}, {5, "min7"}, {7, "7"}, {0, "min"}},
        {{0, "min"}, {10, "maj"}, {8, "maj7"}, {7, "7"}},   {{5, "min"}, {0, "min"}, {7, "maj"}, {0, "min"}},
        {{8, "maj"}, {10, "maj"}, {0, "min"}, {0, "min7"}}, {{3, "maj7"}, {8, "maj7"}, {2, "dim"}, {7, "7"}}};
    auto &pool = t.minor ? minorProgressions : majorProgressions;
    std::vector<int> order(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), rng);
    const auto &verse = pool[static_cast<std::size_t>(order[0])];
    const auto &chorus = pool[static_cast<std::size_t>(order[1])];
    const auto &bridge = pool[static_cast<std::size_t>(order[2])];

    const double beatSeconds = 60.0 / t.bpm;
    const double barSeconds = beatSeconds * t.beatsPerBar;
    const bool halfBarChanges = t.beatsPerBar == 4 && pick(3) == 0;
    struct Section {
        const std::vector<Degree> *progression;
        int bars;
        bool drums, lead;
        int leadOctave;
    };
    std::vector<Section> plan = {{&verse, 4, false, false, 0}};
    int bars = 4;
    int targetBars = static_cast<int>(targetSeconds / barSeconds);
    std::vector<Section> cycle = {{&verse, 8, true, true, 0}, {&chorus, 8, true, true, 12}};
    int cycles = 0;
    while (bars + 16 <= targetBars - 4 || cycles == 0) {
        for (const auto &s : cycle)
            plan.push_back(s);
        bars += 16;
        if (++cycles == 2 && bars + 8 <= targetBars - 4) {
            plan.push_back({&bridge, 8, true, false, 0});
            bars += 8;
        }
    }
    // Songs end at home: the outro rests on the tonic chord.
    static const std::vector<Degree> majorHome = {{0, "maj"}}, minorHome = {{0, "min"}};
    plan.push_back({t.minor ? &minorHome : &majorHome, 4, false, false, 0});

    // Timing: a lead-in of silence, then the bars.
    const double leadIn = uniform(0.2, 1.5);
    const int quarterMicros = static_cast<int>(std::lround(60e6 / t.bpm * (t.beatUnit == 8 ? 2.0 : 1.0)));
    const long beatTicks = t.beatUnit == 8 ? ticksPerQuarter / 2 : ticksPerQuarter;
    const long leadInTicks = std::lround(leadIn / beatSeconds * static_cast<double>(beatTicks));
    auto tickOf = [&](double beatsFromStart) {
        return leadInTicks + std::lround(beatsFromStart * static_cast<double>(beatTicks));
    };
    auto timeOfBeat = [&](double beatsFromStart) {
        return static_cast<double>(tickOf(beatsFromStart)) / static_cast<double>(beatTicks) * beatSeconds;
    };

    Part drums{9, {}}, bass{1, {}}, comp{2, {}}, lead{3, {}};
    static const int compPrograms[] = {0, 4, 24, 16, 48};
    static const int leadPrograms[] = {73, 65, 53, 56, 71};
    static const int bassPrograms[] = {33, 32, 34, 38};
    bass.program(bassPrograms[pick(4)]);
    comp.program(compPrograms[pick(5)]);
    lead.program(leadPrograms[pick(5)]);

    int bar = 0;
    for (std::size_t s = 0; s < plan.size(); ++s) {
        const Section &section = plan[s];
        if (s > 0)
            t.boundaries.push_back(timeOfBeat(static_cast<double>(bar * t.beatsPerBar)));
        for (int b = 0; b < section.bars; ++b, ++bar) {
            const double barBeat = static_cast<double>(bar * t.beatsPerBar);
            t.downbeats.push_back(timeOfBeat(barBeat));
            int chordsInBar = halfBarChanges && (b % 2 == 1) ? 2 : 1;
            for (int c = 0; c < chordsInBar; ++c) {
                const auto &progression = *section.progression;
                const Degree &d = progression[static_cast<std::size_t>(
                    (b * (halfBarChanges ? 2 : 1) / 2 + c) % progression.size())];
                int root = (t.tonic + d.offset) % 12;
                int span = t.beatsPerBar / chordsInBar;
                double startBeat = barBeat + c * span;
                double start = timeOfBeat(startBeat), end = timeOfBeat(startBeat + span);
                if (!t.chords.empty() && t.chords.back().root == root && t.chords.back().quality == d.quality)
                    t.chords.back().end = end;
                else
                    t.chords.push_back({start, end, root, d.quality});
                auto iv = intervalsOf(d.quality);
                for (int k = 0; k < span; ++k) {
                    double beat = startBeat + k;
                    int position = c * span + k;
                    // Comping: the chord on every beat (a pad holds it), voiced around middle C.
                    for (int interval : iv) {
                        int key = 60 + (root + interval) % 12;
                        if (key > 67)
                            key -= 12;
                        comp.note(tickOf(beat), beatTicks * 9 / 10, key, position == 0 ? 84 : 70);
                    }
                    // Bass: root on strong beats, the fifth in passing.
                    bool strong = position == 0 || (t.beatsPerBar == 4 && position == 2) ||
                                  (t.beatsPerBar == 6 && position == 3);
                    int bassKey = 36 + root + (strong || t.beatsPerBar == 6 ? 0 : 7);
                    if (bassKey > 47)
                        bassKey -= 12;
                    if (t.beatsPerBar != 6 || strong)
                        bass.note(tickOf(beat), beatTicks * (t.beatsPerBar == 6 ? 3 : 1) * 9 / 10, bassKey,
                                  100);
                    if (section.drums) {
                        if (strong)
                            drums.note(tickOf(beat), 60, 36, 110);
                        bool backbeat = t.beatsPerBar == 4 ? position % 2 == 1
                                                           : (t.beatsPerBar == 3 ? position > 0 : false);
                        if (backbeat)
                            drums.note(tickOf(beat), 60, 38, 100);
                        drums.note(tickOf(beat), 30, 42, 70);
                        if (t.beatsPerBar != 6)
                            drums.note(tickOf(beat + 0.5), 30, 42, 50);
                        if (b == 0 && position == 0)
                            drums.note(tickOf(beat), 120, 49, 90);
                    }
                }
            }
            for (int k = 0; k < t.beatsPerBar; ++k)
                t.beats.push_back(timeOfBeat(barBeat + k));
            if (section.lead) {
                // A tune of chord tones and passing notes, two to four notes a bar.
                const auto &progression = *section.progression;
                const Degree &d = progression[static_cast<std::size_t>((b * (halfBarChanges ? 2 : 1) / 2) %
                                                                       progression.size())];
                auto iv = intervalsOf(d.quality);
                int notes = t.beatsPerBar == 3 ? 3 : 2 + pick(2) * 2;
                if (t.beatsPerBar == 6)
                    notes = 2;
                double step = static_cast<double>(t.beatsPerBar) / notes;
                for (int n = 0; n < notes; ++n) {
                    int interval = iv[static_cast<std::size_t>(pick(static_cast<int>(iv.size())))];
                    int key = 72 + section.leadOctave / 2 + (t.tonic + d.offset + interval) % 12;
                    lead.note(tickOf(barBeat + n * step),
                              static_cast<long>(step * static_cast<double>(beatTicks) * 0.9), key, 96);
                }
            }
        }
    }
    t.duration = timeOfBeat(static_cast<double>(bar * t.beatsPerBar)) + 2.0;
    int denominatorPower = t.beatUnit == 8 ? 3 : 2;
    song.stems = {{"vocals", smf(lead.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"drums", smf(drums.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"bass", smf(bass.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"other", smf(comp.events, quarterMicros, t.beatsPerBar, denominatorPower)}};
    return song;
}

} // namespace brisola::bench
