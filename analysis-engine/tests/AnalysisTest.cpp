#include "Analysis.h"
#include "SectionAnalyzer.h"
#include "SongSynth.h"
#include "StemSeparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

using namespace brisola::engine;
using synth::SongChord;
using synth::SongSpec;

namespace {

Models models()
{
    return Models::load(BZ_MODELS_DIR);
}

std::vector<float> mono(const synth::Song &song)
{
    std::vector<float> m(song.left.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (song.left[i] + song.right[i]);
    return m;
}

// Share of reference times that have an estimate within the tolerance.
double hitRate(const std::vector<double> &reference, const std::vector<double> &estimate,
               double tolerance = 0.07)
{
    if (reference.empty())
        return 0;
    int hits = 0;
    for (double r : reference)
        for (double e : estimate)
            if (std::abs(e - r) <= tolerance) {
                ++hits;
                break;
            }
    return static_cast<double>(hits) / static_cast<double>(reference.size());
}

// Clicks at the tempo; with `accentEvery` above one, only every so many are loud and the rest at `softLevel`.
std::vector<float> clickTrack(double bpm, double seconds, int sr, int accentEvery = 1, double softLevel = 1.0)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * sr));
    int count = 0;
    for (double t = 0.25; t < seconds; t += 60.0 / bpm, ++count) {
        const double level = count % accentEvery == 0 ? 0.8 : 0.8 * softLevel;
        for (int i = 0; i < sr / 50; ++i) {
            std::size_t j = static_cast<std::size_t>(t * sr) + static_cast<std::size_t>(i);
            if (j < out.size())
                out[j] += static_cast<float>(level * std::exp(-i / (sr * 0.004)) *
                                             std::sin(2 * std::numbers::pi * 1000 * i / sr));
        }
    }
    return out;
}

BeatGrid gridOf(const synth::Song &song, Features *features = nullptr)
{
    Features f = extractFeatures(mono(song), song.sampleRate);
    BeatGrid g = trackBeats(f);
    if (features)
        *features = std::move(f);
    return g;
}

// Share of the song's beats whose recognised chord has the synthesised root and quality.
double chordAccuracy(const synth::Song &song, bool withBass, std::string *mismatch = nullptr)
{
    Features f;
    BeatGrid grid = gridOf(song, &f);
    if (!grid.found)
        return 0;
    Models m = models();
    auto chords = recogniseChords(beatSynchronous(f, grid.beats), grid, m, withBass);
    int good = 0, total = 0;
    for (std::size_t i = 0; i < grid.beats.size(); ++i) {
        double mid = grid.beats[i] + 0.1;
        for (const auto &truth : song.chords)
            if (mid >= truth.start && mid < truth.end) {
                ++total;
                const auto &c = chords[i];
                bool same = c.quality >= 0 && c.root == truth.chord.root &&
                            m.qualities[static_cast<std::size_t>(c.quality)].name == truth.chord.quality &&
                            (!withBass || c.bass == truth.chord.bass);
                good += same ? 1 : 0;
                if (!same && mismatch && mismatch->size() < 300)
                    *mismatch += chordSymbol(c, Key{}, m) + " for root " + std::to_string(truth.chord.root) +
                                 " " + truth.chord.quality + "; ";
            }
    }
    return total ? static_cast<double>(good) / total : 0;
}

} // namespace

TEST(BeatTracking, findsTheBeatsOfClickTracksAtKnownTempi)
{
    const int sr = 22050;
    for (double bpm : {72.0, 100.0, 128.0, 165.0}) {
        SCOPED_TRACE(bpm);
        auto clicks = clickTrack(bpm, 20, sr);
        BeatGrid grid = trackBeats(extractFeatures(clicks, sr));
        ASSERT_TRUE(grid.found);
        EXPECT_NEAR(grid.bpm, bpm, bpm * 0.02);
        std::vector<double> truth;
        for (double t = 0.25; t < 19.5; t += 60.0 / bpm)
            truth.push_back(t);
        EXPECT_GE(hitRate(truth, grid.beats), 0.9);
    }
}

// Soft notes on both thirds of a loud beat, as in a 6/8 whose eighths are quiet: the eighths are the beat.
TEST(BeatTracking, takesTheQuickBeatWhenSoftNotesDivideTheLoudOnesInThree)
{
    const int sr = 22050;
    for (double bpm : {165.0, 180.0}) {
        SCOPED_TRACE(bpm);
        BeatGrid grid = trackBeats(extractFeatures(clickTrack(bpm, 30, sr, 3, 0.12), sr));
        ASSERT_TRUE(grid.found);
        EXPECT_NEAR(grid.bpm, bpm, bpm * 0.04);
    }
}

TEST(BeatTracking, findsNoBeatInASustainedToneOrSilence)
{
    const int sr = 22050;
    std::vector<float> drone(static_cast<std::size_t>(12 * sr));
    for (std::size_t i = 0; i < drone.size(); ++i)
        drone[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * i / sr));
    EXPECT_FALSE(trackBeats(extractFeatures(drone, sr)).found);
    std::vector<float> silence(static_cast<std::size_t>(12 * sr), 0.0f);
    EXPECT_FALSE(trackBeats(extractFeatures(silence, sr)).found);
}

TEST(BeatTracking, reportsRisingSharesAFewPercentApartWithoutChangingTheResult)
{
    const int sr = 22050;
    const Features f = extractFeatures(clickTrack(100, 30, sr), sr);
    std::vector<double> shares;
    BeatGrid reported = trackBeats(f, [&](double share) { shares.push_back(share); });
    BeatGrid plain = trackBeats(f);
    ASSERT_TRUE(reported.found);
    EXPECT_EQ(reported.beats, plain.beats);
    EXPECT_EQ(reported.bpm, plain.bpm);
    // Reports all the way, yet few enough to cost nothing.
    ASSERT_GE(shares.size(), 10u);
    EXPECT_LE(shares.size(), 30u);
    EXPECT_GE(shares.front(), 0.0);
    EXPECT_LT(shares.front(), 0.1);
    EXPECT_EQ(shares.back(), 1.0);
    for (std::size_t i = 1; i < shares.size(); ++i)
        EXPECT_GE(shares[i] - shares[i - 1], 0.04 - 1e-9) << i;
}

// Slow triple meters too: a waltz whose hi-hat plays eighths (bass alone on one, the chord on two and three)
// is three slow beats, not six quick ones read as 4/4; a 6/8 whose chords are broken into rising notes, some
// held over two bars, keeps its six beats.
TEST(Meter, findsBarLengthTempoAndDownbeats)
{
    struct Case {
        int beatsPerBar;
        int unit;
        double bpm;
        bool waltz = false;
        bool broken = false;
        std::vector<SongChord> progression = {{0, "maj"}, {9, "min"}, {5, "maj"}, {7, "maj"}};
    };
    const std::vector<SongChord> held = {{0, "maj"}, {0, "maj"}, {5, "maj"}, {7, "maj"}};
    for (const Case &c :
         {Case{4, 4, 110}, Case{3, 4, 96}, Case{6, 8, 150}, Case{3, 4, 60, true}, Case{3, 4, 70, true},
          Case{6, 8, 120, false, true, held}, Case{6, 8, 150, false, true, held}}) {
        SCOPED_TRACE(std::to_string(c.beatsPerBar) + "/" + std::to_string(c.unit) + " at " +
                     std::to_string(static_cast<int>(c.bpm)));
        SongSpec spec;
        spec.bpm = c.bpm;
        spec.beatsPerBar = c.beatsPerBar;
        spec.beatUnit = c.unit;
        spec.bars = 12;
        spec.waltz = c.waltz;
        spec.broken = c.broken;
        spec.bass = !c.broken;
        spec.progression = c.progression;
        auto song = synth::synthesise(spec);
        BeatGrid grid = gridOf(song);
        ASSERT_TRUE(grid.found);
        EXPECT_EQ(grid.beatsPerBar, c.beatsPerBar);
        EXPECT_EQ(grid.beatUnit, c.unit);
        EXPECT_NEAR(grid.bpm, c.bpm, 0.04 * c.bpm);
        std::vector<double> downbeats;
        for (std::size_t i = grid.firstDownbeat; i < grid.beats.size();
             i += static_cast<std::size_t>(grid.beatsPerBar))
            downbeats.push_back(grid.beats[i]);
        EXPECT_GE(hitRate(song.downbeats, downbeats), 0.8);
    }
}

// A recording cut to start right on its first downbeat keeps that bar; one that starts in silence gains
// no beat before the music.
TEST(Meter, keepsTheFirstBarOfASongThatStartsOnIt)
{
    struct Case {
        int beatsPerBar;
        double bpm;
        double leadIn;
    };
    for (Case c : {Case{4, 120, 0.0}, Case{4, 92, 0.0}, Case{3, 96, 0.0}, Case{4, 120, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.beatsPerBar) + " beats at " + std::to_string(c.bpm) + ", lead-in " +
                     std::to_string(c.leadIn));
        SongSpec spec;
        spec.bpm = c.bpm;
        spec.beatsPerBar = c.beatsPerBar;
        spec.leadIn = c.leadIn;
        spec.bars = 12;
        spec.progression = {{0, "maj"}, {9, "min"}, {5, "maj"}, {7, "maj"}};
        auto song = synth::synthesise(spec);
        BeatGrid grid = gridOf(song);
        ASSERT_TRUE(grid.found);
        ASSERT_EQ(grid.beatsPerBar, c.beatsPerBar);
        EXPECT_NEAR(grid.beats.front(), c.leadIn, 0.07);
        EXPECT_NEAR(grid.beats[grid.firstDownbeat], song.downbeats.front(), 0.07);
    }
}

// A jazz combo: ride cymbal and hi-hat on two and four, a walking bass, and the comping pushing each chord
// half a beat ahead of the bar line. The bars still begin where the bass lands on the new root.
TEST(Meter, findsTheDownbeatWhenTheChordsAreAnticipated)
{
    for (double bpm : {110.0, 168.0}) {
        SCOPED_TRACE(bpm);
        SongSpec spec;
        spec.bpm = bpm;
        spec.bars = 16;
        spec.walkingBass = true;
        spec.anticipate = true;
        spec.ride = true;
        spec.progression = {{2, "min7"}, {7, "7"}, {0, "maj7"}, {9, "7"}};
        auto song = synth::synthesise(spec);
        BeatGrid grid = gridOf(song);
        ASSERT_TRUE(grid.found);
        EXPECT_EQ(grid.beatsPerBar, 4);
        std::vector<double> downbeats;
        for (std::size_t i = grid.firstDownbeat; i < grid.beats.size(); i += 4)
            downbeats.push_back(grid.beats[i]);
        EXPECT_GE(hitRate(song.downbeats, downbeats), 0.8);
    }
}

// A phase a beat off, as the beat tracker may offer it, is put back where the chords of a ii-V-I over a
// walking bass change; the right phase stays. (A half-bar shift is left alone: two chords a bar read
// almost as well that way.)
TEST(Meter, placesTheBarLinesWhereTheChordsReadBest)
{
    SongSpec spec;
    spec.bpm = 140;
    spec.bars = 16;
    spec.walkingBass = true;
    spec.anticipate = true;
    spec.ride = true;
    spec.progression = {{2, "min7"}, {7, "7"}, {0, "maj7"}, {9, "7"}};
    auto song = synth::synthesise(spec);
    Features f;
    BeatGrid grid = gridOf(song, &f);
    ASSERT_TRUE(grid.found);
    ASSERT_EQ(grid.beatsPerBar, 4);
    const BeatFeatures bf = beatSynchronous(f, grid.beats);
    std::size_t truePhase = 0;
    while (truePhase < 4 && std::abs(grid.beats[truePhase] - song.downbeats[0]) > 0.07)
        ++truePhase;
    ASSERT_LT(truePhase, 4u);
    // A beat early (the anticipation heard as the bar line), right, and a beat late.
    for (std::size_t offered : {(truePhase + 3) % 4, truePhase, (truePhase + 1) % 4}) {
        SCOPED_TRACE(offered);
        BeatGrid trial = grid;
        trial.firstDownbeat = offered;
        EXPECT_EQ(placeBarsByHarmony(bf, trial, models()).firstDownbeat, truePhase);
    }
}

TEST(Chords, readsTriadsAndSeventhsOnTheBeats)
{
    struct Case {
        const char *name;
        std::vector<SongChord> progression;
    };
    const std::vector<Case> cases = {
        {"triads", {{0, "maj"}, {7, "maj"}, {9, "min"}, {5, "maj"}}},
        {"minor and diminished", {{2, "min"}, {11, "dim"}, {4, "min"}, {9, "min"}}},
        {"sevenths", {{0, "maj7"}, {2, "min7"}, {7, "7"}, {4, "min7"}}},
        {"suspended", {{7, "sus4"}, {7, "maj"}, {0, "maj"}, {5, "maj7"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SongSpec spec;
        spec.bpm = 100;
        spec.bars = 12;
        spec.progression = c.progression;
        std::string mismatch;
        EXPECT_GE(chordAccuracy(synth::synthesise(spec), false, &mismatch), 0.8) << mismatch;
    }
}

TEST(Chords, namesTheSlashBassOnlyWhenAsked)
{
    SongSpec spec;
    spec.bpm = 100;
    spec.bars = 12;
    spec.progression = {{0, "maj"}, {7, "maj", 11}, {9, "min"}, {0, "maj", 7}};
    auto song = synth::synthesise(spec);
    std::string mismatch;
    EXPECT_GE(chordAccuracy(song, true, &mismatch), 0.75) << mismatch;
    Features f;
    BeatGrid grid = gridOf(song, &f);
    auto plain = recogniseChords(beatSynchronous(f, grid.beats), grid, models(), false);
    for (const auto &c : plain)
        EXPECT_EQ(c.bass, -1);
}

TEST(Key, findsTheKeyOfADroneWithACadence)
{
    struct Case {
        int tonic;
        bool minor;
    };
    for (Case c : {Case{9, false}, Case{2, true}, Case{5, false}}) {
        SCOPED_TRACE(c.tonic);
        SongSpec spec;
        spec.bars = 8;
        spec.drums = false;
        int t = c.tonic;
        spec.progression =
            c.minor
                ? std::vector<SongChord>{{t, "min"}, {(t + 5) % 12, "min"}, {(t + 7) % 12, "7"}, {t, "min"}}
                : std::vector<SongChord>{
                      {t, "maj"}, {(t + 5) % 12, "maj"}, {(t + 7) % 12, "maj"}, {t, "maj"}};
        auto song = synth::synthesise(spec);
        // The tonic drone an octave below the bass.
        for (std::size_t i = 0; i < song.left.size(); ++i) {
            float v =
                static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 440.0 *
                                                  std::pow(2.0, (t - 9 - 24) / 12.0) * i / song.sampleRate));
            song.left[i] += v;
            song.right[i] += v;
        }
        Features f;
        BeatGrid grid = gridOf(song, &f);
        if (!grid.found) {
            // Without drums the beat may be weak; key finding works on any grid.
            for (double b = 0.5; b < song.duration; b += 0.5)
                grid.beats.push_back(b);
        }
        BeatFeatures bf = beatSynchronous(f, grid.beats);
        Key key = estimateKey(bf, models(), recogniseChords(bf, grid, models(), false));
        EXPECT_EQ(key.tonic, c.tonic);
        EXPECT_EQ(key.minor, c.minor);
    }
}

TEST(Sections, placesBoundariesWhereTheMusicChanges)
{
    SongSpec spec;
    spec.bpm = 120;
    spec.bars = 40;
    std::vector<SongChord> verse = {{9, "min"}, {5, "maj"}, {0, "maj"}, {7, "maj"}};
    std::vector<SongChord> chorus = {{0, "maj"}, {4, "min"}, {5, "maj"}, {7, "7"}};
    spec.progression = verse;
    // Choruses bring the tune in, as songs do.
    spec.sections = {
        {0, verse, false}, {8, chorus, true}, {16, verse, false}, {24, chorus, true}, {32, verse, false}};
    auto song = synth::synthesise(spec);
    Features f;
    BeatGrid grid = gridOf(song, &f);
    ASSERT_TRUE(grid.found);
    auto sections = analyseSections(f, grid);
    ASSERT_GE(sections.size(), 3u);
    EXPECT_EQ(sections.front().start, 0.0);
    std::vector<double> found;
    for (const auto &s : sections)
        found.push_back(s.start);
    std::vector<double> inner(song.sectionStarts.begin() + 1, song.sectionStarts.end());
    EXPECT_GE(hitRate(inner, found, 3.0), 0.75);
    for (const auto &s : sections)
        EXPECT_FALSE(s.title.empty());
}

TEST(Spelling, spellsEachChordByItsOwnTonesWithTheKeyBetweenEquals)
{
    Models m = models();
    auto quality = [&](const std::string &name) {
        for (std::size_t q = 0; q < m.qualities.size(); ++q)
            if (m.qualities[q].name == name)
                return static_cast<int>(q);
        return -1;
    };
    const Key c{0, false}, g{7, false}, e{4, false}, eFlat{3, false}, aMinor{9, true}, d{2, false},
        fSharp{6, false};
    EXPECT_EQ(eFlat.fifths(), -3);
    EXPECT_EQ(e.fifths(), 4);
    EXPECT_EQ(aMinor.fifths(), 0);
    struct Case {
        Key key;
        BeatChord chord;
        const char *quality;
        std::string symbol;
        int rootTpc;
    };
    const std::vector<Case> cases = {
        // Flat-side chords in sharp and natural keys.
        {g, {10, 0, -1}, "7", "Bb7", 12},
        {g, {10, 0, 2}, "7", "Bb7/D", 12},
        {g, {8, 0, 0}, "maj7", "Abmaj7/C", 10},
        {aMinor, {10, 0, -1}, "7", "Bb7", 12},
        {aMinor, {8, 0, 0}, "maj7", "Abmaj7/C", 10},
        {aMinor, {3, 0, -1}, "maj", "Eb", 11},
        {c, {1, 0, -1}, "7", "Db7", 9},
        {c, {10, 0, -1}, "min", "Bbm", 12},
        {d, {10, 0, -1}, "maj", "Bb", 12},
        // Sharp-side chords keep their sharps, also in flat keys.
        {aMinor, {8, 0, -1}, "dim", "G#dim", 22},
        {c, {6, 0, -1}, "m7b5", "F#m7b5", 20},
        {c, {6, 0, -1}, "min", "F#m", 20},
        {e, {1, 0, 8}, "min7", "C#m7/G#", 21},
        {e, {8, 0, -1}, "7", "G#7", 22},
        {e, {3, 0, -1}, "m7b5", "D#m7b5", 23},
        {eFlat, {10, 0, -1}, "7", "Bb7", 12},
        {eFlat, {11, 0, -1}, "maj", "B", 19},
        {eFlat, {1, 0, -1}, "min", "C#m", 21},
        // Where the tones alone do not decide, the key does; the key's own chords on odd letters.
        {c, {6, 0, -1}, "maj", "F#", 20},
        {eFlat, {6, 0, -1}, "maj", "Gb", 8},
        {fSharp, {5, 0, -1}, "dim", "E#dim", 25},
        {e, {0, 0, 4}, "maj", "C/E", 14},
    };
    for (const Case &k : cases) {
        BeatChord chord = k.chord;
        chord.quality = quality(k.quality);
        SCOPED_TRACE(k.symbol + " in " + k.key.name());
        EXPECT_EQ(chordSymbol(chord, k.key, m), k.symbol);
        EXPECT_EQ(spellChord(chord, k.key, m).root.tpc(), k.rootTpc);
    }
    EXPECT_EQ(chordSymbol({0, -1, -1}, e, m), "No Chord");
    // Key names: the side with fewer accidentals.
    EXPECT_EQ((Key{1, false}.name()), "Db");
    EXPECT_EQ((Key{8, true}.name()), "G#m");
    EXPECT_EQ((Key{10, true}.name()), "Bbm");
    EXPECT_EQ(nashvilleSymbol({9, quality("min"), -1}, c, m), "6m");
    EXPECT_EQ(nashvilleSymbol({7, quality("7"), 11}, c, m), "57/7");
    EXPECT_EQ(nashvilleSymbol({10, quality("maj"), -1}, c, m), "b7");
}

// A held lead note over a chord and a bass note: each part's harmonics go to its own stem, even where the
// lead's and the chord's overtones share the vocal band and the bass's overtones reach above the crossover.
TEST(Stems, sendsTheHarmonicsOfLeadAndBassToTheirStems)
{
    const int rate = 44100;
    const std::size_t frames = rate * 4;
    auto tone = [&](double pitch, double level) {
        std::vector<float> out(frames);
        for (std::size_t n = 0; n < frames; ++n)
            for (int h = 1; h <= 8; ++h)
                out[n] +=
                    static_cast<float>(level / h * std::sin(2 * std::numbers::pi * h * pitch * n / rate));
        return out;
    };
    const auto lead = tone(659.3, 0.1), bass = tone(82.4, 0.15);
    const auto chordLow = tone(261.6, 0.05), chordHigh = tone(392.0, 0.05);
    AudioBuffer mix;
    mix.sampleRate = rate;
    mix.channels = 2;
    for (std::size_t n = 0; n < frames; ++n)
        for (int c = 0; c < 2; ++c)
            mix.samples.push_back(lead[n] + bass[n] + chordLow[n] + chordHigh[n]);
    auto stems = makeSpectralMaskSeparator(models().stems)->separate(mix, [](double) {});
    ASSERT_EQ(stems.size(), 4u);

    auto sdr = [&](const std::vector<float> &reference, const std::string &name) {
        const auto &stem =
            *std::find_if(stems.begin(), stems.end(), [&](const Stem &s) { return s.name == name; });
        double signal = 0, error = 0;
        for (std::size_t n = rate / 2; n + rate / 2 < frames; ++n) { // away from the edges
            double e = 0.5 * (stem.samples[2 * n] + stem.samples[2 * n + 1]);
            signal += reference[n] * reference[n];
            error += (reference[n] - e) * (reference[n] - e);
        }
        return 10 * std::log10(signal / error);
    };
    std::vector<float> chord(frames);
    for (std::size_t n = 0; n < frames; ++n)
        chord[n] = chordLow[n] + chordHigh[n];
    EXPECT_GT(sdr(lead, "vocals"), 8.0);
    EXPECT_GT(sdr(bass, "bass"), 8.5);
    EXPECT_GT(sdr(chord, "other"), 2.0);
}

namespace {

// Chords on the beats of the song, for the checks that look at particular bars.
std::vector<BeatChord> chordsOf(const synth::Song &song, BeatGrid &grid)
{
    Features f;
    grid = gridOf(song, &f);
    return recogniseChords(beatSynchronous(f, grid.beats), grid, models(), false);
}

int qualityIndex(const std::string &name)
{
    Models m = models();
    for (std::size_t q = 0; q < m.qualities.size(); ++q)
        if (m.qualities[q].name == name)
            return static_cast<int>(q);
    return -1;
}

} // namespace

// Eb G Bb D is an Ebmaj7 to the hands; over a bass that lands on C it is Cm7.
TEST(Chords, readsARootlessVoicingByTheWalkingBassUnderIt)
{
    SongSpec spec;
    spec.bpm = 120;
    spec.bars = 12;
    spec.walkingBass = true;
    SongChord cm7{0, "min7"}, f7{5, "7"};
    cm7.voicing = {63, 67, 70, 74}; // Eb G Bb D
    f7.voicing = {57, 62, 63, 67};  // A D Eb G
    spec.progression = {cm7, f7};
    auto song = synth::synthesise(spec);
    BeatGrid grid;
    auto chords = chordsOf(song, grid);
    ASSERT_TRUE(grid.found);
    int cm7Beats = 0, readAsCm7 = 0;
    for (std::size_t i = 0; i < grid.beats.size(); ++i)
        for (const auto &truth : song.chords)
            if (grid.beats[i] + 0.1 >= truth.start && grid.beats[i] + 0.1 < truth.end &&
                truth.chord.root == 0) {
                ++cm7Beats;
                readAsCm7 += chords[i].root == 0 && chords[i].quality == qualityIndex("min7") ? 1 : 0;
                EXPECT_NE(chords[i].root, 3) << "read as a chord on Eb at " << grid.beats[i];
            }
    ASSERT_GT(cm7Beats, 0);
    EXPECT_GE(static_cast<double>(readAsCm7) / cm7Beats, 0.8);
}

TEST(Chords, readsAIiVInOneBarAsTwoChords)
{
    SongSpec spec;
    spec.bpm = 100;
    spec.bars = 12;
    spec.chordsPerBar = 2;
    spec.progression = {{5, "m7b5"}, {10, "7"}, {3, "maj7"}, {3, "maj7"}};
    auto song = synth::synthesise(spec);
    BeatGrid grid;
    auto chords = chordsOf(song, grid);
    ASSERT_TRUE(grid.found);
    ASSERT_EQ(grid.beatsPerBar, 4);
    int bars = 0, split = 0;
    for (std::size_t i = grid.firstDownbeat; i + 3 < grid.beats.size(); i += 4) {
        double mid = grid.beats[i] + 0.1;
        auto truth = std::find_if(song.chords.begin(), song.chords.end(),
                                  [&](const auto &c) { return mid >= c.start && mid < c.end; });
        if (truth == song.chords.end() || truth->chord.root != 5)
            continue;
        ++bars;
        split += chords[i].root == 5 && chords[i + 2].root == 10 && !(chords[i] == chords[i + 2]) ? 1 : 0;
    }
    ASSERT_GT(bars, 3);
    EXPECT_GE(static_cast<double>(split) / bars, 0.8);
}

// Jazz as a combo plays it: rootless voicings struck once a chord under a louder horn, over a walking bass.
// The altered dominant keeps its seventh where the horn alone sounds its triad between the strokes, and its
// raised ninth (a minor third over the major one) does not make it a minor seventh.
TEST(Chords, readsDominantsUnderALoudTuneAsDominantSevenths)
{
    auto chord = [](int root, const char *quality, std::vector<int> voicing, std::vector<int> tune) {
        SongChord c{root, quality, -1, std::move(voicing)};
        c.tune = std::move(tune);
        return c;
    };
    const SongChord dm7 = chord(2, "min7", {53, 57, 60, 64}, {77, 76, 74, 72});
    const SongChord cmaj7 = chord(0, "maj7", {52, 55, 59, 62}, {76, 79, 83, 79});
    struct Case {
        const char *name;
        std::vector<SongChord> progression;
        int dominantRoot;
    };
    const std::vector<Case> cases = {
        // F Ab B D under Ab G B D
        {"G7(b9)", {dm7, chord(7, "7", {53, 56, 59, 62}, {80, 79, 83, 74}), cmaj7, cmaj7}, 7},
        // B D F Bb under Bb G F D
        {"G7(#9)", {dm7, chord(7, "7", {59, 62, 65, 70}, {82, 79, 77, 74}), cmaj7, cmaj7}, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SongSpec spec;
        spec.bpm = 132;
        spec.bars = 16;
        spec.walkingBass = true;
        spec.ride = true;
        spec.compOnce = true;
        spec.tuneLevel = 0.6;
        spec.progression = c.progression;
        auto song = synth::synthesise(spec);
        BeatGrid grid;
        auto chords = chordsOf(song, grid);
        ASSERT_TRUE(grid.found);
        Models m = models();
        int beats = 0, right = 0;
        std::string misread;
        for (std::size_t i = 0; i < grid.beats.size(); ++i)
            for (const auto &truth : song.chords)
                if (grid.beats[i] + 0.1 >= truth.start && grid.beats[i] + 0.1 < truth.end &&
                    truth.chord.root == c.dominantRoot && truth.chord.quality == "7") {
                    ++beats;
                    const bool same =
                        chords[i].root == c.dominantRoot && chords[i].quality == qualityIndex("7");
                    right += same ? 1 : 0;
                    if (!same)
                        misread += chordSymbol(chords[i], Key{}, m) + " ";
                }
        ASSERT_GT(beats, 8);
        EXPECT_GE(static_cast<double>(right) / beats, 0.8) << "read as " << misread;
    }
}

TEST(Key, readsMajorRelativeMinorAndBorrowedChords)
{
    struct Case {
        const char *name;
        std::vector<SongChord> progression;
        int tonic;
        bool minor;
    };
    const std::vector<Case> cases = {
        {"major", {{0, "maj"}, {9, "min"}, {5, "maj"}, {7, "maj"}}, 0, false},
        {"relative minor", {{9, "min"}, {2, "min"}, {4, "7"}, {9, "min"}}, 9, true},
        {"borrowed chords in major", {{0, "maj"}, {10, "maj"}, {5, "min"}, {7, "7"}}, 0, false},
        {"minor with its major relative", {{4, "min"}, {7, "maj"}, {2, "maj"}, {11, "7"}}, 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SongSpec spec;
        spec.bpm = 110;
        spec.bars = 12;
        spec.progression = c.progression;
        Features f;
        BeatGrid grid = gridOf(synth::synthesise(spec), &f);
        ASSERT_TRUE(grid.found);
        BeatFeatures bf = beatSynchronous(f, grid.beats);
        Key key = estimateKey(bf, models(), recogniseChords(bf, grid, models(), false));
        EXPECT_EQ(key.name(), (Key{c.tonic, c.minor}.name()));
    }
}

// Verse and chorus played by the same instruments differ only in harmony and tune.
TEST(Sections, findsRepeatedSectionsWhenTheInstrumentsStayTheSame)
{
    SongSpec spec;
    spec.bpm = 120;
    spec.bars = 32;
    spec.lead = true;
    std::vector<SongChord> a = {{9, "min"}, {5, "maj"}, {0, "maj"}, {7, "maj"}};
    std::vector<SongChord> b = {{5, "maj"}, {7, "maj"}, {4, "min"}, {9, "min"}};
    spec.progression = a;
    spec.sections = {{0, a, true}, {8, b, true}, {16, a, true}, {24, b, true}};
    auto song = synth::synthesise(spec);
    Features f;
    BeatGrid grid = gridOf(song, &f);
    ASSERT_TRUE(grid.found);
    auto sections = analyseSections(f, grid);
    ASSERT_GE(sections.size(), 4u);
    std::vector<double> found;
    std::map<std::string, int> titles;
    for (const auto &s : sections) {
        found.push_back(s.start);
        ++titles[s.title];
    }
    std::vector<double> inner(song.sectionStarts.begin() + 1, song.sectionStarts.end());
    EXPECT_GE(hitRate(inner, found, 3.0), 0.99);
    int repeated = 0;
    for (const auto &[title, count] : titles)
        repeated += count >= 2 ? 1 : 0;
    EXPECT_GE(repeated, 2) << "titles: " << ::testing::PrintToString(titles);
}

// Songs whose sections barely differ: a chorus that shares the verse's chords but for one bar and a bass
// note, heard first; a long intro on one chord; an intro of four bars before phrases of eight; verse and
// chorus apart only in the last bar of each phrase; a blues of three choruses; two choruses of a chain of
// ii-V-Is. Each boundary is found within a bar, and nothing more but the phrases of eight inside a chorus.
TEST(Sections, findsThePhrasesOfSongsWhoseSectionsBarelyDiffer)
{
    std::vector<SongChord> verse = {{0, "maj"}, {7, "maj"}, {9, "min"}, {5, "maj"}};
    std::vector<SongChord> chorus = {{0, "maj"}, {7, "maj", 11}, {9, "min"}, {0, "maj", 7}};
    std::vector<SongChord> homeChorus = {{0, "maj"}, {7, "maj"}, {9, "min"}, {0, "maj"}};
    std::vector<SongChord> blues = {{0, "7"}, {5, "7"}, {0, "7"}, {0, "7"}, {5, "7"}, {5, "7"},
                                    {0, "7"}, {0, "7"}, {7, "7"}, {5, "7"}, {0, "7"}, {7, "7"}};
    // A ii-V-I through C, B flat, A flat and home to C: the harmony changes alike every four bars and not at
    // all where the chorus comes round.
    std::vector<SongChord> chain;
    for (int key : {0, 10, 8, 0})
        for (const SongChord &chord : std::vector<SongChord>{{2, "min7"}, {7, "7"}, {0, "maj7"}, {0, "maj7"}})
            chain.push_back({(chord.root + key) % 12, chord.quality});
    struct Case {
        const char *name;
        std::vector<SongSpec::Section> sections;
        int bars;
        bool jazz = false;             // walking bass and ride, as a combo plays choruses
        std::vector<int> phrases = {}; // bar lines inside a section where a boundary is no fault
    };
    const std::vector<Case> cases = {
        {"chorus first", {{0, chorus, true}, {8, verse, true}, {16, chorus, true}, {24, verse, true}}, 32},
        {"long intro",
         {{0, {{0, "maj"}}, false}, {8, verse, true}, {16, chorus, true}, {24, verse, true}},
         32},
        {"bare intro of four bars on the verse's chords",
         {{0, verse, false, false},
          {4, verse, true},
          {12, chorus, true},
          {20, verse, true},
          {28, chorus, true}},
         36},
        {"chorus on the verse's chords but for the last bar of each phrase",
         {{0, verse, true},
          {8, homeChorus, true},
          {16, verse, true},
          {24, homeChorus, true},
          {32, verse, true},
          {40, homeChorus, true}},
         48},
        {"three choruses of a blues", {{0, blues, true}, {12, blues, true}, {24, blues, true}}, 36, true},
        {"two choruses of a chain of ii-V-Is", {{0, chain, true}, {16, chain, true}}, 33, true, {8, 24}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SongSpec spec;
        spec.bpm = 132;
        spec.bars = c.bars;
        spec.sections = c.sections;
        spec.walkingBass = spec.ride = c.jazz;
        auto song = synth::synthesise(spec);
        Features f;
        BeatGrid grid = gridOf(song, &f);
        ASSERT_TRUE(grid.found);
        std::vector<double> found;
        for (const auto &s : analyseSections(f, grid))
            if (s.start > 0)
                found.push_back(s.start);
        const double bar = 4 * 60.0 / spec.bpm;
        std::vector<double> inner(song.sectionStarts.begin() + 1, song.sectionStarts.end());
        EXPECT_GE(hitRate(inner, found, 0.6 * bar), 0.99) << ::testing::PrintToString(found);
        std::vector<double> allowed = inner;
        for (int b : c.phrases)
            allowed.push_back(spec.leadIn + b * bar);
        EXPECT_GE(hitRate(found, allowed, 0.6 * bar), 0.99) << ::testing::PrintToString(found);
    }
}
