/*
 * Builds synthetic benchmark songs. Each song comes back as four Standard MIDI File stems, named
 * "vocals" for the lead, "drums", "bass" and "other" for the accompaniment, together with a
 * SongTruth record of its beats, downbeats, chord spans, section boundaries, tempo, meter and key.
 * composeSong picks a style, key and meter from the index, draws three progressions from fixed
 * chord tables, lays out a section plan and walks it bar by bar. composeStandard does the same
 * from jazz lead-sheet charts, which parseTune and parseSheetChord turn into chords transposed to
 * the song's key. Every note goes through a Part into a list of timed events, truth times are
 * computed from the same rounded ticks, and smf sorts, trims and writes each list. Each song's
 * generator is seeded from its index, so an index reproduces its song as long as the order of
 * random draws is kept.
 */
#include "MidiSong.h"

#include "BenchQuick.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace brisola::bench {

// Semitones above the root, always ordered root, third (or fourth for sus4), fifth, then the
// seventh if there is one; the voicing and bass code below read the third and fifth by position 1
// and 2. Any quality not in the table falls back to the major triad.
std::vector<int> intervalsOf(const std::string &q)
{
    // A function-local static, so the table is built once on first call; every entry has at least
    // three intervals, which callers rely on when they index [1] and [2].
    static const std::map<std::string, std::vector<int>> table = {
        {"maj", {0, 4, 7}},      {"min", {0, 3, 7}},      {"7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},
        {"min7", {0, 3, 7, 10}}, {"m7b5", {0, 3, 6, 10}}, {"dim", {0, 3, 6}},   {"sus4", {0, 5, 7}}};
    auto it = table.find(q);
    return it == table.end() ? std::vector<int>{0, 4, 7} : it->second;
}

namespace {

// Written into the file header as the division, so every tick value in this file is in units of
// 1/480 of a quarter note.
constexpr int ticksPerQuarter = 480;

// A channel message with its absolute tick; the delta times are worked out only when the track is
// written.
struct Event {
    long tick;
    std::vector<uint8_t> bytes;
};

// A format-0 Standard MIDI File from timed events.
std::vector<uint8_t> smf(std::vector<Event> events, int microsPerQuarter, int numerator, int denominatorPower)
{
    // Same-tick events keep the order they were added in, so a note-off added together with an
    // earlier note stays ahead of a later note-on at that tick; that matters when the same key is
    // struck again right where the earlier note ends.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.tick < b.tick; });
    // A quick run keeps only the song's first seconds, so that the synthesiser renders only those.
    if (quick()) {
        // Seconds are converted to quarters through the tempo and then to ticks: at 500000
        // microseconds a quarter, each second is two quarters, or 960 ticks.
        const auto cutoff = static_cast<long>(quickSongSeconds * 1e6 / microsPerQuarter * ticksPerQuarter);
        // Events exactly on the cutoff survive. The controller messages appended below carry the
        // largest remaining tick, so the list stays in tick order without sorting again.
        std::erase_if(events, [cutoff](const Event &e) { return e.tick > cutoff; });
        // Every channel silenced there: a note held past the cut would keep the synthesiser going.
        for (uint8_t channel = 0; channel < 16; ++channel)
            events.push_back({cutoff, {uint8_t(0xB0 | channel), 120, 0}});
    }
    std::vector<uint8_t> track;
    // Writes a MIDI variable-length quantity: seven bits a byte, most significant group first,
    // with the high bit set on every byte except the last. For 480 = 3·128 + 96, the bytes are
    // 0x83 then 0x60.
    auto varlen = [&](unsigned long v) {
        uint8_t buf[5];
        int n = 0;
        // The lowest group is produced first but emitted last, so it is the one without the
        // continuation bit; five bytes hold up to 35 bits, enough for any 32-bit delta.
        buf[n++] = v & 0x7f;
        while (v >>= 7)
            buf[n++] = static_cast<uint8_t>((v & 0x7f) | 0x80);
        while (n)
            track.push_back(buf[--n]);
    };
    // Both meta events sit at delta 0, so tempo and meter are in force before the first note.
    varlen(0);
    // The tempo meta event carries microseconds per quarter as three big-endian bytes.
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(microsPerQuarter >> 16),
                               uint8_t(microsPerQuarter >> 8), uint8_t(microsPerQuarter)});
    varlen(0);
    // The time-signature event gives the denominator as a power of two (2 for quarters, 3 for
    // eighths), followed by 24 clocks per metronome click and 8 thirty-seconds per quarter.
    track.insert(track.end(), {0xFF, 0x58, 0x04, uint8_t(numerator), uint8_t(denominatorPower), 24, 8});
    long last = 0;
    for (const auto &e : events) {
        // Deltas are taken against the latest tick so far. Because the list is sorted, the clamp
        // and the max only come into play for negative ticks, which end up written at the start of
        // the track.
        varlen(static_cast<unsigned long>(std::max(0L, e.tick - last)));
        last = std::max(last, e.tick);
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track event comes one quarter after the last event, which leaves a short tail
    // after the final note-off.
    varlen(ticksPerQuarter);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // Header chunk: length 6, format 0, one track, then the division as a big-endian 16-bit value,
    // followed directly by the track chunk tag.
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
    // The track chunk length is a big-endian 32-bit byte count of the body built above.
    uint32_t len = static_cast<uint32_t>(track.size());
    out.insert(out.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// One instrument's events on a fixed channel; composeSong and composeStandard each fill four Parts
// and hand their event lists to smf.
struct Part {
    int channel;
    std::vector<Event> events;
    // A program change at tick 0, so it sorts ahead of every note of the part.
    void program(int p) { events.push_back({0, {uint8_t(0xC0 | channel), uint8_t(p)}}); }
    void note(long tick, long length, int key, int velocity)
    {
        events.push_back({tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
        // The note-off is at least one tick after the note-on, so a zero or negative length never
        // turns the off into a same-tick event that could sort ahead of its own note-on.
        events.push_back({tick + std::max(1L, length), {uint8_t(0x80 | channel), uint8_t(key), 0}});
    }
};

// One chord of a progression: semitones above the tonic, quality, a tension played on top ("9", "b9",
// "#9", "#5", "13" or none) and the chord tone in the bass (semitones above the root, -1 for the root).
struct Degree {
    int offset;
    std::string quality;
    std::string tension = "";
    // -1 keeps the root in the bass. Otherwise the bass pitch class is (root + bass) % 12; for
    // example {7, "maj", "", 4} in C has root 7 and bass 11, the third of that chord.
    int bass = -1;
};
using Bar = std::vector<Degree>; // one or two chords
using Progression = std::vector<Bar>;

// Wraps each chord in a bar of its own, for the one-chord-a-bar tables.
Progression bars(std::initializer_list<Degree> chords)
{
    Progression p;
    for (const Degree &d : chords)
        p.push_back({d});
    return p;
}

// Block-chord progressions of the pop songs, one chord a bar.
const std::vector<Progression> popMajor = {
    bars({{0, "maj"}, {7, "maj"}, {9, "min"}, {5, "maj"}}),
    bars({{0, "maj7"}, {9, "min7"}, {2, "min7"}, {7, "7"}}),
    bars({{5, "maj"}, {7, "maj"}, {0, "maj"}, {0, "maj"}}),
    bars({{9, "min"}, {5, "maj7"}, {0, "maj"}, {7, "sus4"}}),
    bars({{2, "min7"}, {7, "7"}, {0, "maj7"}, {0, "maj7"}}),
    bars({{4, "min"}, {9, "min"}, {2, "min"}, {7, "7"}}),
    bars({{0, "maj"}, {5, "maj"}, {11, "dim"}, {4, "min7"}}),
    bars({{0, "maj"}, {7, "maj", "", 4}, {9, "min"}, {0, "maj", "", 7}}),
    bars({{5, "maj7"}, {4, "min7"}, {2, "min7"}, {0, "maj", "9"}})};
const std::vector<Progression> popMinor = {bars({{0, "min"}, {8, "maj"}, {3, "maj"}, {10, "maj"}}),
                                           bars({{0, "min7"}, {5, "min7"}, {7, "7"}, {0, "min"}}),
                                           bars({{0, "min"}, {10, "maj"}, {8, "maj7"}, {7, "7"}}),
                                           bars({{5, "min"}, {0, "min"}, {7, "maj"}, {0, "min"}}),
                                           bars({{8, "maj"}, {10, "maj"}, {0, "min"}, {0, "min7"}}),
                                           bars({{3, "maj7"}, {8, "maj7"}, {2, "dim"}, {7, "7"}}),
                                           bars({{0, "min"}, {0, "min", "", 3}, {5, "min"}, {7, "7", "b9"}}),
                                           bars({{8, "maj7"}, {7, "sus4"}, {7, "7"}, {0, "min", "9"}})};

// Jazz progressions with ii-V pairs in one bar, half-diminished chords and altered dominants.
const std::vector<Progression> jazzMajor = {
    {{{2, "min7", "9"}, {7, "7", "13"}}, {{0, "maj7", "9"}}, {{9, "min7"}}, {{2, "min7"}, {7, "7", "b9"}}},
    {{{0, "maj7"}}, {{9, "min7", "9"}}, {{2, "min7", "9"}}, {{7, "7", "13"}}},
    {{{4, "min7"}, {9, "7", "b9"}},
     {{2, "min7"}, {7, "7"}},
     {{0, "maj7"}, {5, "maj7"}},
     {{11, "m7b5"}, {4, "7", "#9"}}},
    {{{5, "maj7", "9"}}, {{10, "7", "9"}}, {{0, "maj7"}}, {{9, "7", "#5"}}},
    {{{0, "maj7", "9"}}, {{0, "7", "9"}}, {{5, "maj7"}}, {{5, "min7"}, {10, "7"}}}};
// Jazz bars with two Degrees split the bar into two halves when composeSong lays them out.
const std::vector<Progression> jazzMinor = {
    {{{2, "m7b5"}, {7, "7", "b9"}}, {{0, "min7", "9"}}, {{2, "m7b5"}, {7, "7", "#9"}}, {{0, "min7"}}},
    {{{0, "min7", "9"}}, {{5, "min7"}}, {{10, "7", "13"}}, {{3, "maj7", "9"}}},
    {{{8, "maj7"}}, {{2, "m7b5"}, {7, "7", "b9"}}, {{0, "min7"}}, {{0, "min7", "9"}}},
    {{{5, "min7", "9"}}, {{10, "7"}}, {{3, "maj7"}, {8, "maj7"}}, {{2, "m7b5"}, {7, "7", "b9"}}}};

// Ballads: inversions, suspensions, broken chords.
const std::vector<Progression> balladMajor = {bars({{0, "maj"}, {7, "maj", "", 4}, {9, "min"}, {5, "maj"}}),
                                              bars({{0, "maj"}, {0, "maj", "", 4}, {5, "maj"}, {7, "maj"}}),
                                              bars({{9, "min"}, {5, "maj"}, {0, "maj", "", 7}, {7, "maj"}}),
                                              bars({{5, "maj"}, {7, "sus4"}, {4, "min7"}, {9, "min"}}),
                                              bars({{0, "maj7"}, {2, "min7"}, {7, "sus4"}, {7, "7"}})};
const std::vector<Progression> balladMinor = {bars({{0, "min"}, {8, "maj"}, {3, "maj", "", 4}, {10, "maj"}}),
                                              bars({{0, "min"}, {0, "min", "", 3}, {5, "min"}, {7, "7"}}),
                                              bars({{5, "min"}, {0, "min", "", 7}, {7, "maj"}, {0, "min"}}),
                                              bars({{8, "maj7"}, {10, "maj"}, {7, "sus4"}, {7, "maj"}})};

// Returns the tension as a compound interval above the root (a ninth is 14, an octave plus a whole
// tone), or -1 when there is none; "#5" also gives -1 because chordTones handles it by replacing
// the fifth.
int tensionInterval(const std::string &tension)
{
    if (tension == "9")
        return 14;
    if (tension == "b9")
        return 13;
    if (tension == "#9")
        return 15;
    if (tension == "13")
        return 21;
    return -1;
}

// Chord tones with the tension applied (a raised fifth replaces the fifth).
std::vector<int> chordTones(const Degree &d)
{
    std::vector<int> tones = intervalsOf(d.quality);
    // Only qualities with a perfect fifth (7) change; m7b5 and dim keep their diminished fifth.
    if (d.tension == "#5")
        std::replace(tones.begin(), tones.end(), 7, 8);
    return tones;
}

// A rootless voicing: third and seventh with the fifth or thirteenth and the ninth, in the middle register.
std::vector<int> rootlessVoicing(const Degree &d, int root, bool typeA)
{
    std::vector<int> iv = chordTones(d);
    // Triads get a seventh added, minor 10 and every other triad 11, so the voicing always has
    // four notes.
    int third = iv[1], fifth = iv[2], seventh = iv.size() > 3 ? iv[3] : (d.quality == "min" ? 10 : 11);
    // Only b9, 9 and #9 (13 to 15) change the ninth, giving 1, 2 or 3; a "13" tension (21) falls
    // through to the plain 2.
    int ninth = tensionInterval(d.tension) >= 13 && tensionInterval(d.tension) <= 15
                    ? tensionInterval(d.tension) - 12
                    : 2;
    if (d.quality == "m7b5")
        ninth = 5; // the eleventh
    // A "13" tension takes the fifth's place as the sixth; otherwise the fifth, already raised by
    // "#5" in chordTones, is used.
    int colour = d.tension == "13" ? 9 : fifth;
    // Type A stacks up from the third and type B up from the seventh, so alternating them keeps
    // the hand in one region from chord to chord.
    std::vector<int> stack = typeA ? std::vector<int>{third, colour, seventh, ninth + 12}
                                   : std::vector<int>{seventh, ninth + 12, third + 12, colour + 12};
    std::vector<int> keys;
    int base = 48 + root;
    // Octave shifts put the lowest note between 51 and 62. That is a window of exactly twelve
    // keys, so one shift count fits and the loops end. G7(13), type A: stack {4,9,10,14}, base 55,
    // keys 59, 64, 65, 69.
    while (base + stack[0] < 51)
        base += 12;
    while (base + stack[0] > 62)
        base -= 12;
    for (int s : stack)
        keys.push_back(base + s);
    return keys;
}

// A close block voicing around middle C, root included, with the tension on top.
std::vector<int> blockVoicing(const Degree &d, int root)
{
    std::vector<int> keys;
    for (int interval : chordTones(d)) {
        // Each tone lands in 60 to 71 by pitch class, and anything above 67 drops an octave, so
        // the block spans 56 to 67. A minor with root 9 gives 57, 60, 64.
        int key = 60 + (root + interval) % 12;
        if (key > 67)
            key -= 12;
        keys.push_back(key);
    }
    if (int t = tensionInterval(d.tension); t > 0)
        keys.push_back(60 + (root + t) % 12 + 12);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

MidiSong composeSong(int index, double targetSeconds)
{
    // Seeded from the index. Every later uniform or pick call advances this generator, so adding
    // or moving a draw changes every choice made after it.
    std::mt19937 rng(static_cast<uint32_t>(1000 + index));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    MidiSong song;
    SongTruth &t = song.truth;
    static const char *const styles[4] = {"pop", "band", "jazz", "ballad"};
    // Style cycles with the index: 0 pop, 1 band, 2 jazz, 3 ballad.
    const int style = index % 4;
    t.style = styles[style];
    t.name = "song" + std::to_string(index + 1);
    // Steps of seven semitones walk the circle of fifths: index 1 is in 7, index 2 in 2.
    t.tonic = (index * 7) % 12;
    // Index 5 gives 1 + 0, odd, so minor; index 12 gives 3 + 1, even, so major.
    t.minor = (index / 4 + index / 12) % 2 == 1;

    // Meter and feel per style: pop and band songs in all three meters, jazz mostly in four, ballads in
    // three or six.
    int meter = 0; // 0: 4/4, 1: 3/4, 2: 6/8
    // Pop indices are multiples of 4, so index 12 (12 % 5 == 2) is in 3/4, index 4 is in 6/8, and
    // indices 0 and 8 are in 4/4.
    if (style == 0)
        meter = index % 5 == 2 ? 1 : (index % 5 == 4 ? 2 : 0);
    else if (style == 1)
        meter = (index / 4) % 4 == 3 ? 2 : 0;
    else if (style == 2)
        meter = (index / 4) % 4 == 2 ? 1 : 0;
    else
        meter = (index / 4) % 2 == 0 ? 1 : 2;
    static const int meters[3][2] = {{4, 4}, {3, 4}, {6, 8}};
    t.beatsPerBar = meters[meter][0];
    t.beatUnit = meters[meter][1];
    // In 6/8 the beat is the eighth, so bpm counts eighths there and quarters elsewhere.
    if (t.beatUnit == 8)
        t.bpm = std::round(uniform(110, 170));
    else if (style == 2)
        t.bpm = std::round(uniform(110, 200));
    else if (style == 3)
        t.bpm = std::round(uniform(66, 110));
    else
        t.bpm = std::round(uniform(style == 0 ? 60 : 80, 160));
    t.swing = style == 2 || (style == 1 && meter == 0 && (index / 4) % 2 == 1);
    t.constantTexture = style != 0;
    t.rootless = style == 2;
    // Short-circuiting means the coin is drawn only for pop and band songs in 4/4, so other songs
    // consume no draw here.
    t.twoChordsABar = style == 2 || (meter == 0 && (style == 0 || style == 1) && pick(2) == 0);

    // Pop and band share the pop tables. Every pool holds at least four progressions, so the first
    // three entries of the shuffled order below are always valid and distinct.
    const std::vector<Progression> &pool = style == 2   ? (t.minor ? jazzMinor : jazzMajor)
                                           : style == 3 ? (t.minor ? balladMinor : balladMajor)
                                                        : (t.minor ? popMinor : popMajor);
    std::vector<int> order(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), rng);
    // Returns a copy from the shuffled pool. Jazz progressions already have two-chord bars, so
    // only the other styles are merged here.
    auto progression = [&](int which) {
        Progression p = pool[static_cast<std::size_t>(order[static_cast<std::size_t>(which)])];
        // Two chords a bar from a one-chord progression: every other bar shares itself with the next chord.
        if (t.twoChordsABar && style != 2) {
            Progression two;
            // A four-bar [A, B, C, D] becomes [A], [B, D], [C], [D, B]: even bars stay whole, and
            // each odd bar is paired with the chord three places on, wrapping.
            for (std::size_t b = 0; b < p.size(); b += 2) {
                two.push_back(p[b]);
                if (b + 1 < p.size())
                    two.push_back(Bar{p[b + 1][0], p[(b + 3) % p.size()][0]});
            }
            p = two;
        }
        return p;
    };
    const Progression verse = progression(0), chorus = progression(1), bridge = progression(2);

    const double beatSeconds = 60.0 / t.bpm;
    const double barSeconds = beatSeconds * t.beatsPerBar;
    // Truncated: at 120 bpm in 4/4 a bar lasts 2 s, so 180 s gives 90 bars.
    const int targetBars = static_cast<int>(targetSeconds / barSeconds);
    // progression points at verse, chorus, bridge or a home progression, all of which outlive
    // plan; a section longer than its progression repeats it.
    struct Section {
        const Progression *progression;
        int bars;
        bool drums, lead;
        int melody; // which tune: repeated sections repeat theirs
    };
    std::vector<Section> plan;
    if (style == 0) {
        // Texture changes between sections: a bare intro and outro, drums and tune in the body.
        plan.push_back({&verse, 4, false, false, 0});
        int bars = 4, cycles = 0;
        // Verse and chorus pairs are added while 16 more bars still leave room for the 4-bar
        // outro, and at least one pair is always added. With 90 target bars: 20, 36, a bridge
        // after the second pair (44), 60, 76, then the outro for 80 in all.
        while (bars + 16 <= targetBars - 4 || cycles == 0) {
            plan.push_back({&verse, 8, true, true, 1});
            plan.push_back({&chorus, 8, true, true, 2});
            bars += 16;
            if (++cycles == 2 && bars + 8 <= targetBars - 4) {
                plan.push_back({&bridge, 8, true, false, 3});
                bars += 8;
            }
        }
    } else {
        // The same instruments throughout: only harmony and tune tell the sections apart.
        const bool aaba = style == 2 && pick(2) == 0;
        const bool withBridge = !aaba && pick(2) == 0;
        std::vector<std::pair<const Progression *, int>> form;
        if (aaba)
            form = {{&verse, 1}, {&verse, 1}, {&chorus, 2}, {&verse, 1}};
        else if (withBridge)
            form = {{&verse, 1}, {&chorus, 2}, {&verse, 1}, {&chorus, 2}, {&bridge, 3}, {&chorus, 2}};
        else
            form = {{&verse, 1}, {&chorus, 2}, {&verse, 1}, {&chorus, 2}};
        int bars = 0;
        // The form is always played through once, then cycled while another 8 bars fit. A 32-bar
        // form with 50 target bars gets a verse and a chorus more, for 48 bars.
        for (std::size_t i = 0; i < form.size() || bars + 8 <= targetBars; ++i) {
            // The melody number follows the part of the form, so every verse shares one tune and
            // every chorus another.
            const auto &[p, melody] = form[i % form.size()];
            plan.push_back({p, 8, true, true, melody});
            bars += 8;
        }
    }
    // Songs end at home.
    static const Progression majorHome = {{{0, "maj"}}}, minorHome = {{{0, "min"}}};
    static const Progression jazzMajorHome = {{{0, "maj7", "9"}}}, jazzMinorHome = {{{0, "min7", "9"}}};
    const Progression *home =
        style == 2 ? (t.minor ? &jazzMinorHome : &jazzMajorHome) : (t.minor ? &minorHome : &majorHome);
    // Only pop gets a separate four-bar home outro; the other styles put the home chord into the
    // last bar of their final section instead.
    if (style == 0)
        plan.push_back({home, 4, false, false, 0});

    const double leadIn = uniform(0.2, 1.5);
    // The tempo event always counts quarters, and in 6/8 a quarter is two beats: 120 bpm there
    // gives 1000000 microseconds a quarter.
    const int quarterMicros = static_cast<int>(std::lround(60e6 / t.bpm * (t.beatUnit == 8 ? 2.0 : 1.0)));
    const long beatTicks = t.beatUnit == 8 ? ticksPerQuarter / 2 : ticksPerQuarter;
    // At 120 bpm in 4/4, a lead-in of 1.0 s is 2 beats, or 960 ticks.
    const long leadInTicks = std::lround(leadIn / beatSeconds * static_cast<double>(beatTicks));
    auto tickOf = [&](double beatsFromStart) {
        return leadInTicks + std::lround(beatsFromStart * static_cast<double>(beatTicks));
    };
    // Truth times are taken from the rounded tick rather than from beat × beatSeconds, so they
    // agree exactly with when the MIDI sounds.
    auto timeOfBeat = [&](double beatsFromStart) {
        return static_cast<double>(tickOf(beatsFromStart)) / static_cast<double>(beatTicks) * beatSeconds;
    };
    // The second eighth of a beat, late in a swing.
    const double offbeat = t.swing ? 2.0 / 3.0 : 0.5;

    // Channel 9 is the General MIDI percussion channel; the other parts use channels 1 to 3.
    Part drums{9, {}}, bass{1, {}}, comp{2, {}}, lead{3, {}};
    static const int popComp[] = {0, 4, 24, 16, 48}, jazzComp[] = {0, 4, 11, 26},
                     balladComp[] = {0, 46, 24, 4};
    static const int popLead[] = {73, 65, 53, 56, 71}, jazzLead[] = {65, 66, 56, 11};
    static const int popBass[] = {33, 32, 34, 38};
    // The draws come in a fixed order: comp program, then bass (none for jazz, which is fixed at
    // 32), then lead.
    const int compProgram = style == 2   ? jazzComp[pick(4)]
                            : style == 3 ? balladComp[pick(4)]
                                         : popComp[pick(5)];
    bass.program(style == 2 ? 32 : popBass[pick(4)]);
    comp.program(compProgram);
    lead.program(style == 2 ? jazzLead[pick(4)] : popLead[pick(5)]);
    // Voicings: rootless in jazz, broken chords in ballads and some band songs, blocks otherwise.
    const bool broken = style == 3 || (style == 1 && pick(2) == 0);

    // The key's scale, for passing tones.
    const std::vector<int> scale =
        t.minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 10} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};
    auto inScale = [&](int key) {
        // The double modulo keeps the pitch class in 0 to 11 when key - tonic is negative.
        int pc = ((key - t.tonic) % 12 + 12) % 12;
        return std::find(scale.begin(), scale.end(), pc) != scale.end();
    };

    // bar, lastBassKey and typeA carry across sections, so voice leading and alternation continue
    // through the section boundaries.
    int bar = 0;
    int lastBassKey = 40;
    bool typeA = true;
    for (std::size_t s = 0; s < plan.size(); ++s) {
        const Section &section = plan[s];
        // Each section after the first records its first downbeat as a boundary.
        if (s > 0)
            t.boundaries.push_back(timeOfBeat(static_cast<double>(bar * t.beatsPerBar)));
        // Restarted for each section from the melody number, so sections sharing a number draw the
        // same sequence. Bass walking and tune choices both use it, so their draws interleave.
        std::mt19937 tune(static_cast<uint32_t>(index * 31 + section.melody)); // the same tune each time
        auto tunePick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(tune); };
        // Tonics 0 to 5 start the tune at 72 to 77, and tonics 6 to 11 start it at 66 to 71.
        int leadKey = 72 + t.tonic % 12 - (t.tonic > 5 ? 12 : 0);
        // The last section of a constant-texture song ends on the home chord in its last bar.
        for (int b = 0; b < section.bars; ++b, ++bar) {
            const double barBeat = static_cast<double>(bar * t.beatsPerBar);
            t.downbeats.push_back(timeOfBeat(barBeat));
            for (int k = 0; k < t.beatsPerBar; ++k)
                t.beats.push_back(timeOfBeat(barBeat + k));
            const Progression &p = *section.progression;
            // Bars cycle through the progression, so an 8-bar section plays a 4-bar progression
            // twice.
            Bar chords = p[static_cast<std::size_t>(b) % p.size()];
            if (style != 0 && s + 1 == plan.size() && b + 1 == section.bars)
                chords = (*home)[0];
            // Outside 4/4 only the first chord of a two-chord bar is kept.
            if (t.beatsPerBar != 4 && chords.size() > 1)
                chords.resize(1); // two chords a bar only in four
            // Taken from the same progression with wrap-around, so in a section's last bar it is
            // this progression's first chord, not the next section's.
            const Bar &next = p[static_cast<std::size_t>(b + 1) % p.size()];
            const int count = static_cast<int>(chords.size());
            // Beats per chord: 2 for a two-chord bar in 4/4, otherwise the whole bar.
            const int span = t.beatsPerBar / count;
            for (int c = 0; c < count; ++c) {
                const Degree &d = chords[static_cast<std::size_t>(c)];
                const Degree &following = c + 1 < count ? chords[static_cast<std::size_t>(c + 1)] : next[0];
                const int root = (t.tonic + d.offset) % 12;
                const int nextRoot = (t.tonic + following.offset) % 12;
                const double startBeat = barBeat + c * span;
                const double start = timeOfBeat(startBeat), end = timeOfBeat(startBeat + span);
                // A chord with the same root and quality that starts exactly where the last truth
                // chord ends extends it instead of adding a new entry; the earlier entry's tension
                // is kept.
                if (!t.chords.empty() && t.chords.back().root == root &&
                    t.chords.back().quality == d.quality && std::abs(t.chords.back().end - start) < 1e-6)
                    t.chords.back().end = end;
                else
                    t.chords.push_back({start, end, root, d.quality, d.tension});
                const std::vector<int> tones = chordTones(d);

                // Accompaniment.
                if (t.rootless) {
                    // Toggled before each chord, so the first chord uses type B and the types
                    // alternate through the song.
                    typeA = !typeA;
                    auto keys = rootlessVoicing(d, root, typeA);
                    // Charleston: on the beat and on the offbeat before the next, or once for a short chord.
                    std::vector<std::pair<double, double>> hits = {{0.0, span >= 4 ? 1.2 : 0.9 * span}};
                    if (span >= 3)
                        hits.push_back({1.0 + offbeat, 1.0});
                    for (auto [at, length] : hits)
                        for (int key : keys)
                            comp.note(tickOf(startBeat + at), static_cast<long>(length * beatTicks), key,
                                      at == 0 ? 78 : 70);
                } else if (broken) {
                    std::vector<int> keys;
                    // The root sits at 48 to 59 and the other tones an octave higher. For C major
                    // that is 48, 64, 67, then the root's octave 60 appended unsorted, and the
                    // arpeggio cycles in that order.
                    for (int interval : tones)
                        keys.push_back(48 + (root + interval) % 12 + (interval == 0 ? 0 : 12));
                    std::sort(keys.begin(), keys.end());
                    keys.push_back(keys.front() + 12);
                    // In 6/8 one note per eighth beat, otherwise two per beat. Each note lasts
                    // (steps - k) × step beats, so it rings to the end of the chord.
                    const int steps = t.beatUnit == 8 ? span : span * 2;
                    const double step = t.beatUnit == 8 ? 1.0 : 0.5;
                    for (int k = 0; k < steps; ++k) {
                        int key = keys[static_cast<std::size_t>(k % static_cast<int>(keys.size()))];
                        double at = k * step;
                        if (t.beatUnit != 8 && k % 2 == 1)
                            at = (k / 2) + offbeat;
                        comp.note(tickOf(startBeat + at), static_cast<long>((steps - k) * step * beatTicks),
                                  key, k == 0 ? 80 : 66);
                    }
                } else {
                    auto keys = blockVoicing(d, root);
                    for (int k = 0; k < span; ++k)
                        for (int key : keys)
                            comp.note(tickOf(startBeat + k), beatTicks * 9 / 10, key, k == 0 ? 84 : 70);
                }

                // Bass.
                const int bassPc = d.bass >= 0 ? (root + d.bass) % 12 : root;
                // Picks the key with the pitch class in 28 to 39, then moves it up an octave if
                // that is closer to the last bass note and stays at or below 50. Pitch class 7
                // gives 31; with the last note at 40, 43 is closer and is used.
                auto near = [&](int pc) {
                    int key = 28 + ((pc - 28) % 12 + 12) % 12; // E1 .. D#2
                    if (std::abs(key + 12 - lastBassKey) < std::abs(key - lastBassKey) && key + 12 <= 50)
                        key += 12;
                    return key;
                };
                if (t.rootless) {
                    // Walking: the root on the chord's first beat, chord and scale tones, then a chromatic
                    // approach to the next root.
                    for (int k = 0; k < span; ++k) {
                        int key;
                        if (k == 0)
                            key = near(bassPc);
                        else if (k == span - 1) {
                            int target = near(nextRoot);
                            key = target + (lastBassKey < target ? -1 : 1);
                        } else {
                            int interval = tones[static_cast<std::size_t>(1 + tunePick(2))];
                            key = near((root + interval) % 12);
                        }
                        bass.note(tickOf(startBeat + k), beatTicks * 9 / 10, key, k == 0 ? 100 : 88);
                        lastBassKey = key;
                    }
                } else if (style == 3 && section.melody == 3) {
                    // A tonic pedal under the bridge.
                    bass.note(tickOf(startBeat), span * beatTicks * 95 / 100, near(t.tonic), 96);
                } else {
                    for (int k = 0; k < span; ++k) {
                        // Position counts beats from the bar start across both chords. Strong
                        // beats are 0, plus 2 in 4/4 and 3 in 6/8.
                        bool strong = (c * span + k) == 0 || (t.beatsPerBar == 4 && (c * span + k) == 2) ||
                                      (t.beatsPerBar == 6 && (c * span + k) == 3);
                        if (t.beatsPerBar == 6 && !strong)
                            continue;
                        // In 4/4 one chord plays root, fifth, root, fifth; an inversion bass
                        // replaces the fifth too. In 6/8 only the two strong beats play, each
                        // three beats long.
                        int key = near(strong || d.bass >= 0 ? bassPc : (root + 7) % 12);
                        bass.note(tickOf(startBeat + k), beatTicks * (t.beatsPerBar == 6 ? 3 : 1) * 9 / 10,
                                  key, 100);
                        lastBassKey = key;
                    }
                }

                // Drums.
                for (int k = 0; k < span && section.drums; ++k) {
                    double beat = startBeat + k;
                    int position = c * span + k;
                    // Jazz pattern: key 51 on every beat, 44 and a swung 51 on odd positions, and
                    // a soft 36 only on the bar's first beat.
                    if (t.rootless) {
                        drums.note(tickOf(beat), 60, 51, 90);
                        if (position % 2 == 1) {
                            drums.note(tickOf(beat), 30, 44, 80);
                            drums.note(tickOf(beat + offbeat), 30, 51, 70);
                        }
                        if (position == 0)
                            drums.note(tickOf(beat), 30, 36, 60);
                        continue;
                    }
                    bool strong = position == 0 || (t.beatsPerBar == 4 && position == 2) ||
                                  (t.beatsPerBar == 6 && position == 3);
                    if (strong)
                        drums.note(tickOf(beat), 60, 36, 110);
                    // 4/4 has backbeats on positions 1 and 3, 3/4 on positions 1 and 2, and 6/8
                    // has none; ballads use 37 instead of 38.
                    bool backbeat =
                        t.beatsPerBar == 4 ? position % 2 == 1 : (t.beatsPerBar == 3 ? position > 0 : false);
                    if (backbeat)
                        drums.note(tickOf(beat), 60, style == 3 ? 37 : 38, 100);
                    drums.note(tickOf(beat), 30, 42, 70);
                    if (t.beatsPerBar != 6)
                        drums.note(tickOf(beat + offbeat), 30, 42, 50);
                    // Marks only the first beat of each pop section's first bar.
                    if (b == 0 && position == 0 && style == 0)
                        drums.note(tickOf(beat), 120, 49, 90);
                }

                // Tune: chord tones on the beats, passing tones of the scale between them.
                if (section.lead) {
                    for (int k = 0; k < span; ++k) {
                        double beat = startBeat + k;
                        // One beat in five rests; the draw happens before any candidate draws, so
                        // the sequence stays aligned across repeats of a tune.
                        if (tunePick(5) == 0)
                            continue; // a breath
                        int best = leadKey, bestDistance = 100;
                        for (int interval : tones)
                            for (int octave = 60; octave <= 84; octave += 12) {
                                int key = octave + (root + interval) % 12;
                                // Every candidate costs a draw, and one in three gets a 3-step
                                // penalty, so the nearest chord tone usually wins and the line
                                // moves by small steps. The current key itself is excluded. If no
                                // candidate lies in 62 to 84, the old key repeats.
                                int distance = std::abs(key - leadKey) + (tunePick(3) == 0 ? 3 : 0);
                                if (key >= 62 && key <= 84 && distance > 0 && distance < bestDistance) {
                                    best = key;
                                    bestDistance = distance;
                                }
                            }
                        // Eighths come only with quarter beats, on one beat in three: a chord tone
                        // on the beat, then a scale tone further in the same direction on the
                        // offbeat.
                        bool eighths = t.beatUnit == 4 && tunePick(3) == 0;
                        lead.note(tickOf(beat), static_cast<long>((eighths ? offbeat : 0.95) * beatTicks),
                                  best, 92);
                        if (eighths) {
                            int step = best > leadKey ? 1 : -1;
                            int passing = best + step;
                            // In C major, moving from 64 to 67 steps upward past 68 to 69, which
                            // becomes the new lead key.
                            while (!inScale(passing))
                                passing += step;
                            lead.note(tickOf(beat + offbeat), static_cast<long>((1 - offbeat) * beatTicks),
                                      passing, 80);
                            best = passing;
                        }
                        leadKey = best;
                    }
                }
            }
        }
    }
    // The end of the last bar plus a two-second tail.
    t.duration = timeOfBeat(static_cast<double>(bar * t.beatsPerBar)) + 2.0;
    int denominatorPower = t.beatUnit == 8 ? 3 : 2;
    // Each stem is a separate file with the same tempo and meter, so the stems stay aligned when
    // rendered together.
    song.stems = {{"vocals", smf(lead.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"drums", smf(drums.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"bass", smf(bass.events, quarterMicros, t.beatsPerBar, denominatorPower)},
                  {"other", smf(comp.events, quarterMicros, t.beatsPerBar, denominatorPower)}};
    return song;
}

} // namespace brisola::bench

namespace brisola::bench {

namespace {

// A chord of a tune as a lead sheet writes it: "Dm7", "G7(b9)", "Bbmaj7", "Am7b5", "F#dim", "C6".
struct SheetChord {
    // A lead sheet written in C gives C the value 0; the song's tonic is added when the chart is
    // placed.
    int root = 0; // pitch class in the sheet's key of C (or C minor)
    std::string quality;
    std::string tension;
};

SheetChord parseSheetChord(const std::string &text)
{
    // Indexed by letter from A, each value is the letter's pitch class above C. The text must
    // start with an uppercase A to G.
    static const int natural[7] = {9, 11, 0, 2, 4, 5, 7};
    SheetChord c;
    std::size_t i = 1;
    c.root = natural[text[0] - 'A'];
    if (i < text.size() && (text[i] == 'b' || text[i] == '#'))
        c.root += text[i++] == '#' ? 1 : -1;
    // Adding 12 before the modulo keeps Cb at 11 and wraps B# to 0.
    c.root = (c.root + 12) % 12;
    std::string rest = text.substr(i);
    // An explicit parenthesised tension is cut out before the suffix lookup. "G7(b9)" gives root
    // 7, tension "b9" and suffix "7".
    if (auto open = rest.find('('); open != std::string::npos) {
        c.tension = rest.substr(open + 1, rest.find(')') - open - 1);
        rest = rest.substr(0, open);
    }
    static const std::map<std::string, std::pair<std::string, std::string>> suffixes = {
        {"", {"maj", ""}},     {"6", {"maj", "13"}},    {"maj7", {"maj7", ""}}, {"m", {"min", ""}},
        {"m6", {"min", "13"}}, {"m7", {"min7", ""}},    {"7", {"7", ""}},       {"m7b5", {"m7b5", ""}},
        {"dim", {"dim", ""}},  {"maj9", {"maj7", "9"}}, {"m9", {"min7", "9"}},  {"9", {"7", "9"}},
        {"13", {"7", "13"}},   {"7alt", {"7", "#9"}},   {"mmaj7", {"min", "9"}}};
    // at() throws std::out_of_range for a suffix not in the table, so every chart chord must use
    // one of these spellings. "C6" becomes "maj" with tension "13".
    auto s = suffixes.at(rest);
    c.quality = s.first;
    // The implied tension of a suffix applies only when no parenthesised one was given.
    if (c.tension.empty())
        c.tension = s.second;
    return c;
}

// A tune: bars separated by "|", one chord a bar or two (the second on beat 3), "%" repeats the bar before.
struct Tune {
    const char *name;
    bool minor;
    const char *chart;
};

// Progressions as jazz players write them, in C (or C minor); each song transposes one to its key.
const std::vector<Tune> tunes = {
    {"ii-V-I chain", false,
     "Dm7 | G7(13) | Cmaj7 | Cmaj7 | Cm7 | F7(9) | Bbmaj7 | Bbmaj7 | Bbm7 | Eb7(13) | Abmaj7 | Abmaj7 | "
     "Dm7b5 | G7(b9) | Cmaj7 | Cmaj7"},
    {"two-five chain in halves", false,
     "Em7 A7(b9) | Dm7 G7(13) | Cmaj7 | Am7 | Dm7 G7 | Gm7 C7(9) | Fmaj7 | Fm7 Bb7(13) | Em7 A7(#5) | "
     "Dm7 G7(b9) | Cmaj7 A7(b9) | Dm7 G7"},
    {"turnarounds", false,
     "Cmaj7 A7(b9) | Dm7 G7 | Em7 A7 | Dm7 G7(13) | Cmaj7 Eb7 | Abmaj7 Db7(9) | Cmaj7 Am7 | Dm7 G7(#9)"},
    {"jazz blues", false,
     "C7(13) | F7(9) | C7 | Gm7 C7(b9) | F7(13) | F#dim | C7 | Em7b5 A7(b9) | Dm7 | G7(#9) | "
     "C7 A7(b9) | Dm7 G7"},
    {"bird blues", false,
     "Cmaj7 | Bm7b5 E7(b9) | Am7 D7 | Gm7 C7(9) | F7(13) | Fm7 Bb7 | Em7 | Ebm7 Ab7 | Dm7 | G7(b9) | "
     "Cmaj7 A7(#9) | Dm7 G7"},
    {"rhythm changes", false,
     "Cmaj7 A7(b9) | Dm7 G7 | Em7 A7 | Dm7 G7 | Gm7 C7(9) | Fmaj7 Fm7 | Em7 A7(b9) | Dm7 G7 | "
     "E7(9) | E7(13) | A7(9) | A7(#5) | D7(9) | D7(13) | G7(13) | G7(b9)"},
    {"minor two-fives", true,
     "Dm7b5 | G7(b9) | Cm7 | Cm7 | Fm7 | Bb7(13) | Ebmaj7 | Abmaj7 | Dm7b5 | G7(#9) | Cm7 | Cm7"},
    {"minor with tritone subs", true,
     "Cm7 | Cm7 | Fm7 Bb7 | Ebmaj7 | Abmaj7 | Dm7b5 G7(b9) | Cm7 Ab7(9) | Dm7b5 G7(#5)"},
    {"ballad ii-Vs", false,
     "Cmaj7 | C7(9) | Fmaj7 | Fm7 Bb7(13) | Em7 | A7(b9) | Dm7 | G7(13) | Em7b5 A7(b9) | Dm7 Db7(9) | "
     "Cmaj7 | Dm7 G7"},
    {"modulating bridge", false,
     "Am7 | D7(9) | Gmaj7 | Gmaj7 | Gm7 | C7(9) | Fmaj7 | Fmaj7 | Fm7 | Bb7(13) | Ebmaj7 | Ebmaj7 | "
     "Am7b5 | D7(b9) | Dm7 | G7(#9)"},
};

// Splits on "|" into bars and each bar on spaces into chords. "Dm7 G7 | Cmaj7" gives [[Dm7, G7],
// [Cmaj7]]. An empty piece yields an empty bar.
std::vector<std::vector<SheetChord>> parseTune(const char *chart)
{
    std::vector<std::vector<SheetChord>> bars;
    std::string text(chart);
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t bar = text.find('|', at);
        std::string piece = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        std::vector<SheetChord> chords;
        std::size_t p = 0;
        while (p < piece.size()) {
            while (p < piece.size() && piece[p] == ' ')
                ++p;
            std::size_t q = piece.find(' ', p);
            std::string word = piece.substr(p, q == std::string::npos ? std::string::npos : q - p);
            // "%" replaces the bar's chords with a copy of the previous bar, so it must not appear
            // in the first bar.
            if (word == "%")
                chords = bars.back();
            else if (!word.empty())
                chords.push_back(parseSheetChord(word));
            p = q == std::string::npos ? piece.size() : q;
        }
        bars.push_back(chords);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    return bars;
}

// Rootless voicings of the left hand: third and seventh with ninth and fifth or thirteenth, the alteration
// where the chart asks for one.
std::vector<int> standardVoicing(const SheetChord &c, int root, bool typeA)
{
    std::vector<int> iv = intervalsOf(c.quality);
    int third = iv[1], fifth = iv[2];
    // Unlike rootlessVoicing, a diminished triad gets the diminished seventh 9 and the window is
    // 50 to 61. Dm7 in type A gives stack {3,7,10,14} and keys 53, 57, 60, 64.
    int seventh = iv.size() > 3 ? iv[3] : (c.quality == "min" ? 10 : (c.quality == "dim" ? 9 : 11));
    int ninth = c.tension == "b9" ? 1 : c.tension == "#9" ? 3 : 2;
    if (c.quality == "m7b5" || c.quality == "dim")
        ninth = 5; // the eleventh
    int colour = c.tension == "13" ? 9 : c.tension == "#5" ? 8 : fifth;
    // A plain dominant seventh is coloured with the thirteenth instead of the fifth.
    if (c.quality == "7" && c.tension.empty())
        colour = 9;
    std::vector<int> stack = typeA ? std::vector<int>{third, colour, seventh, ninth + 12}
                                   : std::vector<int>{seventh, ninth + 12, third + 12, colour + 12};
    int base = 48 + root;
    while (base + stack[0] < 50)
        base += 12;
    while (base + stack[0] > 61)
        base -= 12;
    std::vector<int> keys;
    for (int s : stack)
        keys.push_back(base + s);
    return keys;
}

} // namespace

MidiSong composeStandard(int index, double targetSeconds)
{
    // A separate seed range from composeSong, so a standard and a song with the same index draw
    // independently.
    std::mt19937 rng(static_cast<uint32_t>(5000 + index));
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Charts cycle with the index; the tonic below moves in fourths: index 0 is in 3, index 1 in
    // 8.
    const Tune &tune = tunes[static_cast<std::size_t>(index) % tunes.size()];
    const auto chart = parseTune(tune.chart);

    MidiSong song;
    SongTruth &t = song.truth;
    t.style = "standard";
    t.name = "tune" + std::to_string(index + 1);
    t.tonic = (index * 5 + 3) % 12;
    t.minor = tune.minor;
    t.beatsPerBar = 4;
    t.beatUnit = 4;
    t.bpm = std::round(uniform(90, 220));
    t.swing = true;
    t.constantTexture = true;
    t.rootless = true;
    t.twoChordsABar = true;

    const double beatSeconds = 60.0 / t.bpm;
    const double offbeat = 2.0 / 3.0;
    // Meter is fixed at 4/4, so a beat is one quarter of 480 ticks.
    const long beatTicks = 480;
    const double leadIn = uniform(0.3, 1.2);
    const long leadInTicks = std::lround(leadIn / beatSeconds * static_cast<double>(beatTicks));
    auto tickOf = [&](double beat) {
        return leadInTicks + std::lround(beat * static_cast<double>(beatTicks));
    };
    auto timeOf = [&](double beat) {
        return static_cast<double>(tickOf(beat)) / static_cast<double>(beatTicks) * beatSeconds;
    };
    const int quarterMicros = static_cast<int>(std::lround(60e6 / t.bpm));

    Part drums{9, {}}, bass{1, {}}, comp{2, {}}, lead{3, {}};
    static const int compPrograms[] = {0, 4, 11, 26}, leadPrograms[] = {65, 66, 56, 73, 11};
    bass.program(32);
    comp.program(compPrograms[pick(4)]);
    lead.program(leadPrograms[pick(5)]);

    // Choruses of the tune until the target length, the last ending on the tonic; at least two, as a
    // tune is played, so every tune has a section boundary to find.
    const int choruses = std::max(2, static_cast<int>(targetSeconds / (beatSeconds * 4 * chart.size())));
    std::vector<std::vector<SheetChord>> bars;
    for (int c = 0; c < choruses; ++c) {
        if (c > 0)
            t.boundaries.push_back(timeOf(static_cast<double>(bars.size() * 4)));
        bars.insert(bars.end(), chart.begin(), chart.end());
    }
    // A final one-chord bar on the tonic seventh chord with a ninth.
    bars.push_back({{0, tune.minor ? "min7" : "maj7", "9"}});

    // Every chord with its start beat; the comping may anticipate it by half a beat.
    struct Placed {
        // Beats count from the first downbeat; tickOf adds the lead-in.
        double beat;
        double length;
        SheetChord chord;
    };
    std::vector<Placed> placed;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const auto &chords = bars[b];
        for (std::size_t k = 0; k < chords.size(); ++k) {
            double span = 4.0 / static_cast<double>(chords.size());
            placed.push_back({static_cast<double>(b * 4) + span * static_cast<double>(k), span, chords[k]});
        }
    }
    int lastBassKey = 40, leadKey = 72;
    bool typeA = pick(2) == 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed &p = placed[i];
        const int root = (t.tonic + p.chord.root) % 12;
        const int nextRoot = i + 1 < placed.size() ? (t.tonic + placed[i + 1].chord.root) % 12 : root;
        const double start = timeOf(p.beat), end = timeOf(p.beat + p.length);
        if (!t.chords.empty() && t.chords.back().root == root && t.chords.back().quality == p.chord.quality &&
            t.chords.back().tension == p.chord.tension && std::abs(t.chords.back().end - start) < 1e-6)
            t.chords.back().end = end;
        else
            t.chords.push_back({start, end, root, p.chord.quality, p.chord.tension});
        // Bars hold one or two chords, so lengths are 4 or 2 and every beat index is a whole
        // number, which keeps the exact fmod test for downbeats reliable.
        for (int k = 0; k < static_cast<int>(p.length); ++k) {
            const double beat = p.beat + k;
            if (std::fmod(beat, 4.0) == 0)
                t.downbeats.push_back(timeOf(beat));
            t.beats.push_back(timeOf(beat));
        }

        // Comping: on the chord's beat, or pushed to the last offbeat before it; a second stab inside
        // a long chord.
        typeA = !typeA;
        const auto keys = standardVoicing(p.chord, root, typeA);
        // Never before the first chord. One chord in three is pushed: a chord at beat 8 is struck
        // at 7.667 and held 1.133 beats, about 544 ticks.
        const bool anticipate = p.beat > 0 && pick(3) == 0;
        const double hit = anticipate ? p.beat - 1 + offbeat : p.beat;
        const double held = anticipate ? 1.0 - offbeat + 0.8 : 0.9;
        for (int key : keys)
            comp.note(tickOf(hit), static_cast<long>(held * beatTicks), key, 76);
        // The coin is drawn only for four-beat chords; the stab lands on beat 2's offbeat.
        if (p.length >= 4 && pick(2) == 0)
            for (int key : keys)
                comp.note(tickOf(p.beat + 2 + offbeat), static_cast<long>(0.9 * beatTicks), key, 66);

        // Walking bass: root, chord tones, a chromatic approach to the next root.
        const auto tones = intervalsOf(p.chord.quality);
        auto near = [&](int pc) {
            int key = 28 + ((pc - 28) % 12 + 12) % 12;
            if (std::abs(key + 12 - lastBassKey) < std::abs(key - lastBassKey) && key + 12 <= 50)
                key += 12;
            return key;
        };
        // A two-beat chord plays root then approach. The last chord's next root is its own, so it
        // approaches itself. Middle beats draw the third, fifth or seventh.
        for (int k = 0; k < static_cast<int>(p.length); ++k) {
            int key;
            if (k == 0)
                key = near(root);
            else if (k + 1 == static_cast<int>(p.length)) {
                int target = near(nextRoot);
                // The approach side is a coin flip here, not taken from where the bass is.
                key = target + (pick(2) == 0 ? -1 : 1);
            } else
                key = near(
                    (root + tones[static_cast<std::size_t>(1 + pick(static_cast<int>(tones.size()) - 1))]) %
                    12);
            bass.note(tickOf(p.beat + k), beatTicks * 9 / 10, key, k == 0 ? 100 : 90);
            lastBassKey = key;
        }

        // Ride pattern with hi-hat on two and four.
        for (int k = 0; k < static_cast<int>(p.length); ++k) {
            const double beat = p.beat + k;
            drums.note(tickOf(beat), 60, 51, 88);
            // Beat indices start at 0 on each bar line, so odd beats are the second and fourth of
            // the bar.
            if (static_cast<long>(beat) % 2 == 1) {
                drums.note(tickOf(beat), 30, 44, 80);
                drums.note(tickOf(beat + offbeat), 30, 51, 70);
            }
        }

        // Melody: chord tones and tensions in swung eighths and longer notes, resting now and then.
        std::vector<int> palette = tones;
        if (!p.chord.tension.empty()) {
            static const std::map<std::string, int> tension = {
                {"9", 14}, {"b9", 13}, {"#9", 15}, {"13", 21}, {"#5", 8}};
            // at() requires the tension to be one of these five. It is reduced to a pitch class,
            // and "#5" adds 8 beside the 7 already in tones.
            palette.push_back(tension.at(p.chord.tension) % 12);
        }
        for (int k = 0; k < static_cast<int>(p.length); ++k) {
            // One beat in six rests, and the eighth coin decides between one note and two swung
            // ones.
            if (pick(6) == 0)
                continue;
            const bool eighths = pick(2) == 0;
            for (int e = 0; e < (eighths ? 2 : 1); ++e) {
                int best = leadKey, distance = 100;
                for (int interval : palette)
                    for (int octave = 60; octave <= 84; octave += 12) {
                        int key = octave + (root + interval) % 12;
                        // Each of the palette's candidates in three octaves costs a draw, so a
                        // chord with a tension shifts every later choice. The key in 64 to 84
                        // nearest to the last note, with a random 0 to 3 added and the last note
                        // itself excluded, wins.
                        int d = std::abs(key - leadKey) + pick(4);
                        if (key >= 64 && key <= 84 && key != leadKey && d < distance) {
                            best = key;
                            distance = d;
                        }
                    }
                const double at = p.beat + k + (e == 1 ? offbeat : 0.0);
                const double length = eighths ? (e == 0 ? offbeat : 1.0 - offbeat) : 0.95;
                // Every lead note is shortened to 95 % of its slot, which leaves a gap before the
                // next one.
                lead.note(tickOf(at), static_cast<long>(length * 0.95 * beatTicks), best, e == 0 ? 92 : 80);
                leadKey = best;
            }
        }
    }
    // The end of the final home bar plus a two-second tail.
    t.duration = timeOf(static_cast<double>(bars.size() * 4)) + 2.0;
    song.stems = {{"vocals", smf(lead.events, quarterMicros, 4, 2)},
                  {"drums", smf(drums.events, quarterMicros, 4, 2)},
                  {"bass", smf(bass.events, quarterMicros, 4, 2)},
                  {"other", smf(comp.events, quarterMicros, 4, 2)}};
    return song;
}

} // namespace brisola::bench
