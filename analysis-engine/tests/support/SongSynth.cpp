/*
 * Builds a synthetic song whose right answers are known, for the engine's tests. synthesise
 * renders vocals, drums, bass and other tracks bar by bar from a SongSpec, then mixes them to
 * stereo. Alongside the audio it records the true beats, downbeats, chord spans and section
 * starts, so tests can compare the engine's findings against them. The generators tone, kick and
 * noiseHit add into a track rather than overwrite it, so overlapping events sum. writeWavFile
 * stores interleaved samples as a 16-bit PCM WAV for code that takes a file.
 */
#include "SongSynth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

namespace brisola::engine::synth {

// Semitone offsets from the root for each chord quality; any quality not listed, "maj" among them,
// gets the major triad {0, 4, 7}.
std::vector<int> qualityIntervals(const std::string &q)
{
    if (q == "min")
        return {0, 3, 7};
    if (q == "7")
        return {0, 4, 7, 10};
    if (q == "maj7")
        return {0, 4, 7, 11};
    if (q == "min7")
        return {0, 3, 7, 10};
    if (q == "m7b5")
        return {0, 3, 6, 10};
    if (q == "dim")
        return {0, 3, 6};
    if (q == "sus4")
        return {0, 5, 7};
    return {0, 4, 7};
}

std::vector<float> Song::interleaved() const
{
    // Assumes right is at least as long as left; the output alternates left, right, left, right.
    std::vector<float> out(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

namespace {

double midiHz(double midi)
{
    // Equal temperament with MIDI 69 at 440 Hz, so 81 gives 880 Hz and 43 (36 + 7, a low G) about
    // 98 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12);
}

// Adds a decaying tone with a few harmonics.
void tone(std::vector<float> &out, int sr, double start, double length, double hz, double amp, int harmonics,
          double decay)
{
    // Samples outside the buffer are skipped, so a tone may start before zero or run past the end.
    long s0 = std::lround(start * sr);
    long n = std::lround(length * sr);
    for (long i = 0; i < n; ++i) {
        long j = s0 + i;
        if (j < 0 || j >= static_cast<long>(out.size()))
            continue;
        double t = static_cast<double>(i) / sr;
        // The envelope is a 5 ms linear rise, exponential decay at the given rate per second, and
        // a 20 ms linear fade to zero at the tone's end so it stops without a click.
        double env = std::min(1.0, t / 0.005) * std::exp(-t * decay) * std::min(1.0, (length - t) / 0.02);
        double v = 0;
        // Harmonics at or above sr/2.2 are left out; at 22050 Hz a 440 Hz tone keeps all six,
        // since 2640 < 10022. Each harmonic's amplitude falls as 1/h.
        for (int h = 1; h <= harmonics; ++h)
            if (hz * h < sr / 2.2)
                v += std::sin(2 * std::numbers::pi * hz * h * t) / h;
        out[static_cast<std::size_t>(j)] += static_cast<float>(amp * env * v);
    }
}

void kick(std::vector<float> &out, int sr, double start)
{
    long s0 = std::lround(start * sr);
    double phase = 0;
    // One fifth of a second long; the pitch falls from 140 Hz towards 50 Hz, and the phase is
    // accumulated sample by sample so the sweep stays continuous.
    for (long i = 0; i < sr / 5; ++i) {
        long j = s0 + i;
        if (j < 0 || j >= static_cast<long>(out.size()))
            continue;
        double t = static_cast<double>(i) / sr;
        double hz = 50 + 90 * std::exp(-t * 30);
        phase += 2 * std::numbers::pi * hz / sr;
        out[static_cast<std::size_t>(j)] += static_cast<float>(0.9 * std::exp(-t * 18) * std::sin(phase));
    }
}

void noiseHit(std::vector<float> &out, int sr, double start, double amp, double decay, bool bright,
              std::mt19937 &rng)
{
    // A quarter-second burst. Every call draws from the shared rng, so the order of drum hits
    // decides each sample, and the spec's seed makes the song repeatable.
    std::normal_distribution<double> noise(0.0, 1.0);
    long s0 = std::lround(start * sr);
    double prev = 0;
    for (long i = 0; i < sr / 4; ++i) {
        long j = s0 + i;
        if (j < 0 || j >= static_cast<long>(out.size()))
            continue;
        double t = static_cast<double>(i) / sr;
        double x = noise(rng);
        double v = bright ? x - prev : x; // a first difference is a crude high-pass for the hi-hat
        prev = x;
        out[static_cast<std::size_t>(j)] += static_cast<float>(amp * std::exp(-t * decay) * v);
    }
}

} // namespace

Song synthesise(const SongSpec &spec)
{
    Song song;
    const int sr = spec.sampleRate;
    song.sampleRate = sr;
    // At 112 bpm a beat is 0.536 s and a four-beat bar 2.14 s.
    const double beat = 60.0 / spec.bpm;
    const double bar = beat * spec.beatsPerBar;
    // One extra second after the last bar lets the final notes ring out.
    song.duration = spec.leadIn + bar * spec.bars + 1.0;
    const std::size_t n = static_cast<std::size_t>(song.duration * sr);
    std::vector<float> vocals(n), drums(n), bass(n), other(n);
    std::mt19937 rng(spec.seed);

    std::vector<SongChord> progression = spec.progression;
    // An empty progression falls back to a single C major chord.
    if (progression.empty())
        progression = {{0, "maj"}};
    std::size_t section = 0;
    int sectionStartBar = 0;
    bool withLead = spec.lead, withDrums = spec.drums;
    for (int b = 0; b < spec.bars; ++b) {
        // Sections take effect at their starting bar, in order. A section with an empty
        // progression keeps the current one, chord counting restarts from its first bar, and drums
        // play only if the spec allows drums at all.
        while (section < spec.sections.size() && spec.sections[section].bar == b) {
            if (!spec.sections[section].progression.empty())
                progression = spec.sections[section].progression;
            withLead = spec.sections[section].lead;
            withDrums = spec.sections[section].drums && spec.drums;
            sectionStartBar = b;
            song.sectionStarts.push_back(spec.leadIn + b * bar);
            ++section;
        }
        // Two chords per bar are possible only with four beats a bar; chordsPerBar is clamped to
        // 1..2, and span is the number of beats each chord lasts, so two per bar gives span 2.
        const int perBar = spec.beatsPerBar == 4 ? std::max(1, std::min(2, spec.chordsPerBar)) : 1;
        const int span = spec.beatsPerBar / perBar;
        auto chordAt = [&](int index) {
            return progression[static_cast<std::size_t>(index) % progression.size()];
        };
        const SongChord chord = chordAt((b - sectionStartBar) * perBar);
        const double t0 = spec.leadIn + b * bar;
        song.downbeats.push_back(t0);
        for (int half = 0; half < perBar; ++half) {
            const SongChord c = chordAt((b - sectionStartBar) * perBar + half);
            const double start = t0 + half * span * beat, end = start + span * beat;
            // A chord equal to the previous one in root, quality and bass stretches that span
            // instead of adding a new one, so repeats appear as one entry.
            if (!song.chords.empty() && song.chords.back().chord.root == c.root &&
                song.chords.back().chord.quality == c.quality && song.chords.back().chord.bass == c.bass)
                song.chords.back().end = end;
            else
                song.chords.push_back({start, end, c});
        }
        for (int k = 0; k < spec.beatsPerBar; ++k) {
            const double t = t0 + k * beat;
            song.beats.push_back(t);
            // Every restEvery-th beat of the song, counted from 1, is still listed but gets no
            // drums, bass or comping; the tune and lead below still play.
            if (spec.restEvery > 0 && song.beats.size() % static_cast<std::size_t>(spec.restEvery) == 0)
                continue;
            const int index = (b - sectionStartBar) * perBar + k / span;
            const SongChord current = chordAt(index);
            auto intervals = qualityIntervals(current.quality);
            const bool compound = spec.beatsPerBar == 6;
            // Strong beats are the downbeat, beat 3 of six-beat bars and beat 2 (counting from 0)
            // of four-beat bars.
            const bool strong =
                k == 0 || (compound && k == 3) || (!compound && spec.beatsPerBar == 4 && k == 2);
            if (withDrums && spec.ride) {
                noiseHit(drums, sr, t, 0.12, 30, true, rng);
                if (k % 2 == 1)
                    noiseHit(drums, sr, t, 0.1, 60, true, rng);
            } else if (withDrums) {
                if (strong)
                    kick(drums, sr, t);
                // Backbeat noise falls on beats 1 and 3 in four, on every beat but the first in
                // other simple meters, and never in six.
                bool backbeat = compound ? false : (spec.beatsPerBar == 4 ? (k % 2 == 1) : k != 0);
                if (backbeat)
                    noiseHit(drums, sr, t, 0.35, 25, false, rng);
                noiseHit(drums, sr, t, 0.12, 60, true, rng);
                if (!compound)
                    noiseHit(drums, sr, t + beat / 2, 0.08, 60, true, rng);
            }
            if (spec.bass && spec.walkingBass) {
                // Root on the chord's first beat, a chromatic step up into the next root on its last.
                const int position = k % span;
                // With span 4, positions 0 to 3 play the root, the fifth (intervals[2]), the third
                // (intervals[1]) and a semitone below the next chord's root; a one-beat span plays
                // only roots.
                int note = 36 + current.root;
                if (position == span - 1 && span > 1)
                    note = 36 + chordAt(index + 1).root - 1;
                else if (position > 0)
                    note = 36 + current.root + intervals[static_cast<std::size_t>(1 + position % 2)];
                tone(bass, sr, t, beat * 0.95, midiHz(note), 0.3, 4, 3.0);
            } else if (spec.bass && spec.waltz) {
                if (k == 0)
                    tone(bass, sr, t, beat * 0.95,
                         midiHz(36 + (current.bass >= 0 ? current.bass : current.root)), 0.3, 4, 3.0);
            } else if (spec.bass) {
                // A slash bass overrides the root and is held on every beat. Otherwise weak beats
                // take intervals[2], the fifth for most qualities.
                int pc = current.bass >= 0 ? current.bass : current.root;
                // Root on the strong beats, the fifth in between, as a bass player would.
                int note = 36 + pc +
                           ((strong || current.bass >= 0)
                                ? 0
                                : intervals[std::min<std::size_t>(2, intervals.size() - 1)]);
                tone(bass, sr, t, beat * 0.95, midiHz(note), 0.3, 4, 3.0);
            }
            // Anticipated: the last beat of the bar sounds its chord for half a beat, then the next bar's.
            const bool pushed = spec.anticipate && k + 1 == spec.beatsPerBar;
            const SongChord next = chordAt((b + 1 - sectionStartBar) * perBar);
            if (spec.comp && pushed) {
                const double half = beat / 2;
                // The second attack, at t + half, is held an extra beat through the next downbeat,
                // which is why a later branch skips the downbeat attack.
                for (const auto &[c, at] : {std::pair{current, t}, std::pair{next, t + half}})
                    for (int iv : qualityIntervals(c.quality)) {
                        int note = 60 + ((c.root + iv) % 12);
                        if (note > 71)
                            note -= 12;
                        // A chord's notes start 3 ms per semitone of interval apart, a small
                        // strum: the fifth sounds 21 ms after the root.
                        tone(other, sr, at + 0.003 * iv, half * 0.9 + (at > t ? beat : 0.0), midiHz(note),
                             0.12, 6, 2.0);
                    }
            } else if (spec.comp && spec.compOnce) {
                // One attack per chord, on its first beat, held for the chord's whole span; an
                // explicit voicing replaces the root-position notes.
                if (k % span == 0) {
                    std::vector<int> notes = current.voicing;
                    if (notes.empty())
                        for (int iv : intervals)
                            notes.push_back(60 + (current.root + iv) % 12);
                    for (std::size_t v = 0; v < notes.size(); ++v)
                        tone(other, sr, t + 0.003 * static_cast<double>(v), span * beat * 0.95,
                             midiHz(notes[v]), 0.12, 6, 2.0);
                }
            } else if (spec.comp && current.voicing.empty() && k == 0 && spec.anticipate) {
                // Held over from the anticipation: no new attack on the downbeat.
            } else if (spec.comp && !current.voicing.empty()) {
                for (std::size_t v = 0; v < current.voicing.size(); ++v)
                    tone(other, sr, t + 0.003 * static_cast<double>(v), beat * 0.9,
                         midiHz(current.voicing[v]), 0.12, 6, 2.0);
            } else if (spec.comp && spec.broken) {
                // Broken chords climb one interval per beat and wrap an octave higher: a triad in
                // four gives root, third, fifth, then root + 12, each held to the bar's end.
                const int iv = intervals[static_cast<std::size_t>(k) % intervals.size()] +
                               12 * (k / static_cast<int>(intervals.size()));
                tone(other, sr, t, (spec.beatsPerBar - k) * beat * 0.95, midiHz(60 + current.root + iv), 0.12,
                     6, 2.0);
            } else if (spec.comp && !(spec.waltz && k == 0)) {
                // Plain comping strikes the chord on each beat except a waltz's first.
                for (int iv : intervals) {
                    int note = 60 + ((current.root + iv) % 12);
                    if (note > 71)
                        note -= 12;
                    tone(other, sr, t + 0.003 * iv, beat * 0.9, midiHz(note), 0.12, 6, 2.0);
                }
            }
        }
        for (int k = 0; k < spec.beatsPerBar; ++k) {
            const SongChord current = chordAt((b - sectionStartBar) * perBar + k / span);
            // A chord's tune, in MIDI notes, plays one note per beat into the vocals track, picked
            // by the beat's place within the chord's span and wrapping when the tune is shorter.
            if (!current.tune.empty())
                tone(vocals, sr, t0 + k * beat, beat * 0.9,
                     midiHz(current.tune[static_cast<std::size_t>(k % span) % current.tune.size()]),
                     spec.tuneLevel, 3, 0.8);
        }
        auto intervals = qualityIntervals(chord.quality);
        if (withLead) {
            // A simple tune on chord tones, two notes a bar.
            for (int h = 0; h < 2; ++h) {
                // Lead notes come from the bar's first chord, at the bar start and the half bar,
                // using interval (b + 2h) modulo the chord size so the line shifts from bar to
                // bar; notes land between 72 and 83.
                int iv =
                    intervals[static_cast<std::size_t>((b + h * 2) % static_cast<int>(intervals.size()))];
                int note = 72 + ((chord.root + iv) % 12);
                tone(vocals, sr, t0 + h * bar / 2, bar / 2 * 0.95, midiHz(note), 0.15, 3, 0.8);
            }
        }
    }
    song.left.assign(n, 0.0f);
    song.right.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        // Lead and bass in the centre, drums slightly left, comping slightly right.
        song.left[i] = 0.5f * (vocals[i] + bass[i]) + 0.6f * drums[i] + 0.4f * other[i];
        song.right[i] = 0.5f * (vocals[i] + bass[i]) + 0.4f * drums[i] + 0.6f * other[i];
    }
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max({peak, std::abs(song.left[i]), std::abs(song.right[i])});
    // Scales down only when a channel peaks above 0.9, so a peak of 1.8 gives gain 0.5; quieter
    // mixes are left unchanged.
    float gain = peak > 0.9f ? 0.9f / peak : 1.0f;
    for (auto *v : {&song.left, &song.right})
        for (float &x : *v)
            x *= gain;
    // Stems are stored as vocals, drums, bass, other and scaled by the same gain as the mix, so
    // their levels stay matched to it.
    song.stems = {vocals, drums, bass, other};
    for (auto &s : song.stems)
        for (float &x : s)
            x *= gain;
    return song;
}

void writeWavFile(const std::string &path, const std::vector<float> &data, int sampleRate, int channels)
{
    std::ofstream f(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&](uint16_t v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    // Two bytes per interleaved sample; the RIFF size counts the 36 header bytes after that field
    // plus the data.
    uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
    f.write("RIFF", 4);
    put32(36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(16);
    // Format 1 is PCM; byte rate and block align follow from 16-bit samples, e.g. 22050 Hz stereo
    // gives 88200 bytes per second and 4-byte frames.
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(sampleRate));
    put32(static_cast<uint32_t>(sampleRate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    f.write("data", 4);
    put32(bytes);
    for (float x : data) {
        // Values are clamped to ±1, scaled by 32767 and rounded, so 0.5 becomes 16384 and anything
        // past full scale saturates; integers go out in host byte order.
        auto v = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767));
        f.write(reinterpret_cast<const char *>(&v), 2);
    }
}

} // namespace brisola::engine::synth
