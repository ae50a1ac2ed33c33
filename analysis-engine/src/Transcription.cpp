#include "Transcription.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace brisola::engine {

namespace {

constexpr int binsPerSemitone = 3;
constexpr int lowestBinNote = Transcription::lowestNote - 1; // the log spectrum starts a semitone lower
constexpr int logBins = (108 - lowestBinNote) * binsPerSemitone;
constexpr int notes = Transcription::highestNote - Transcription::lowestNote + 1;
constexpr int harmonics = 20;
constexpr double harmonicDecay = 0.7;
// Whitening divides by the running deviation raised to this power: fully (1) lifts the upper partials
// above what the note profiles expect, not at all (0) leaves the spectral tilt of the instruments.
constexpr double whiteningPower = 0.5;
constexpr double longWindowBelowHz = 200.0;

double noteFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// One log-frequency bin as a weighted sum of linear bins of one of the two spectrograms.
struct Tap {
    bool useLong;
    std::vector<std::pair<std::size_t, float>> weights;
};

// Only the shape of each spectrogram: its window size and sample rate.
struct Shape {
    int size;
    int sampleRate;
    std::size_t bins;
};

std::vector<Tap> logTaps(const Shape &shortWindow, const Shape &longWindow)
{
    std::vector<Tap> taps(logBins);
    for (int b = 0; b < logBins; ++b) {
        double note = lowestBinNote + static_cast<double>(b) / binsPerSemitone;
        double f = noteFrequency(note);
        Tap &tap = taps[static_cast<std::size_t>(b)];
        tap.useLong = f < longWindowBelowHz;
        const Shape &s = tap.useLong ? longWindow : shortWindow;
        // The long window's sinusoid peaks are twice as high; scale them to match the short one.
        const float scale = tap.useLong ? static_cast<float>(shortWindow.size) / longWindow.size : 1.0f;
        double spacing = static_cast<double>(s.sampleRate) / s.size;
        double width = f * (std::pow(2.0, 1.0 / (12.0 * binsPerSemitone)) - 1.0);
        double x = f / spacing;
        if (width <= spacing) {
            // Narrower than a linear bin: interpolate between the two nearest.
            auto k = static_cast<std::size_t>(std::floor(x));
            float frac = static_cast<float>(x - static_cast<double>(k));
            if (k + 1 < s.bins) {
                tap.weights.push_back({k, scale * (1 - frac)});
                tap.weights.push_back({k + 1, scale * frac});
            }
        } else {
            // Wider: a triangle over the linear bins it covers.
            double half = width / spacing;
            auto lo = static_cast<std::size_t>(std::max(1.0, std::ceil(x - half)));
            auto hi =
                static_cast<std::size_t>(std::min(static_cast<double>(s.bins - 1), std::floor(x + half)));
            double total = 0;
            for (std::size_t k = lo; k <= hi; ++k)
                total += 1.0 - std::abs(static_cast<double>(k) - x) / half;
            for (std::size_t k = lo; k <= hi && total > 0; ++k)
                tap.weights.push_back(
                    {k, static_cast<float>(scale * (1.0 - std::abs(static_cast<double>(k) - x) / half) /
                                           total * (width / spacing))});
        }
    }
    return taps;
}

// Harmonic profiles of the notes on the tuned log-frequency axis, as sparse columns.
struct Dictionary {
    std::vector<std::vector<std::pair<int, float>>> columns; // per note: (log bin, weight)
    std::vector<float> gram;                                 // notes x notes
};

Dictionary harmonicDictionary()
{
    Dictionary d;
    d.columns.resize(notes);
    for (int n = 0; n < notes; ++n) {
        std::vector<float> column(logBins, 0.0f);
        for (int h = 1; h <= harmonics; ++h) {
            double position =
                (Transcription::lowestNote + n - lowestBinNote + 12.0 * std::log2(h)) * binsPerSemitone;
            auto lo = static_cast<int>(std::floor(position));
            if (lo + 1 >= logBins)
                break;
            float frac = static_cast<float>(position - lo);
            float amplitude = static_cast<float>(std::pow(harmonicDecay, h - 1));
            column[static_cast<std::size_t>(lo)] += amplitude * (1 - frac);
            column[static_cast<std::size_t>(lo + 1)] += amplitude * frac;
        }
        double norm = 0;
        for (float v : column)
            norm += static_cast<double>(v) * v;
        norm = std::sqrt(norm);
        for (int b = 0; b < logBins; ++b)
            if (column[static_cast<std::size_t>(b)] > 0)
                d.columns[static_cast<std::size_t>(n)].push_back(
                    {b, static_cast<float>(column[static_cast<std::size_t>(b)] / norm)});
    }
    d.gram.assign(static_cast<std::size_t>(notes * notes), 0.0f);
    std::vector<float> dense(logBins);
    for (int i = 0; i < notes; ++i) {
        std::fill(dense.begin(), dense.end(), 0.0f);
        for (auto [b, w] : d.columns[static_cast<std::size_t>(i)])
            dense[static_cast<std::size_t>(b)] = w;
        for (int j = 0; j < notes; ++j) {
            float dot = 0;
            for (auto [b, w] : d.columns[static_cast<std::size_t>(j)])
                dot += dense[static_cast<std::size_t>(b)] * w;
            d.gram[static_cast<std::size_t>(i * notes + j)] = dot;
        }
    }
    return d;
}

// Non-negative least squares by cyclic coordinate descent, warm-started from the previous frame.
void solveNonNegative(const Dictionary &d, const std::vector<float> &spectrum, std::vector<float> &x)
{
    std::vector<float> gradient(notes);
    for (int n = 0; n < notes; ++n) {
        float c = 0;
        for (auto [b, w] : d.columns[static_cast<std::size_t>(n)])
            c += spectrum[static_cast<std::size_t>(b)] * w;
        float gx = 0;
        const float *row = d.gram.data() + static_cast<std::size_t>(n) * notes;
        for (int m = 0; m < notes; ++m)
            gx += row[m] * x[static_cast<std::size_t>(m)];
        gradient[static_cast<std::size_t>(n)] = gx - c;
    }
    for (int sweep = 0; sweep < 30; ++sweep) {
        float change = 0;
        for (int n = 0; n < notes; ++n) {
            const float *row = d.gram.data() + static_cast<std::size_t>(n) * notes;
            float old = x[static_cast<std::size_t>(n)];
            float updated = std::max(0.0f, old - gradient[static_cast<std::size_t>(n)] / row[n]);
            float delta = updated - old;
            if (delta == 0)
                continue;
            x[static_cast<std::size_t>(n)] = updated;
            change = std::max(change, std::abs(delta));
            for (int m = 0; m < notes; ++m)
                gradient[static_cast<std::size_t>(m)] += row[m] * delta; // the Gram matrix is symmetric
        }
        if (change < 1e-4f)
            break;
    }
}

// Where a note sits in the bass or the treble: the bass reaches up to about the A below middle C, where
// left-hand voicings begin; the treble starts around the C below it.
float bassWeight(int note)
{
    if (note <= 45)
        return 1.0f;
    return std::max(0.0f, 1.0f - static_cast<float>(note - 45) / 8.0f);
}

float trebleWeight(int note)
{
    if (note < 48)
        return 0.0f;
    if (note < 56)
        return static_cast<float>(note - 47) / 9.0f;
    // Above the accompaniment's register the tune dominates, and its passing notes are no chord tones.
    return note <= 72 ? 1.0f : std::max(0.3f, 1.0f - static_cast<float>(note - 72) / 12.0f);
}

} // namespace

struct Transcriber::State {
    std::vector<Tap> taps;
    std::vector<float> logSpectrum; // frames x logBins
};

Transcriber::Transcriber(int sampleRate, int shortSize, int longSize, std::size_t frames)
    : m(std::make_unique<State>())
{
    m->logSpectrum.reserve(frames * logBins);
    m->taps = logTaps({shortSize, sampleRate, static_cast<std::size_t>(shortSize / 2 + 1)},
                      {longSize, sampleRate, static_cast<std::size_t>(longSize / 2 + 1)});
}

Transcriber::~Transcriber() = default;

void Transcriber::addFrame(const float *shortRow, const float *longRow)
{
    // Log-frequency spectrogram.
    const std::size_t at = m->logSpectrum.size();
    m->logSpectrum.resize(at + logBins);
    float *out = m->logSpectrum.data() + at;
    for (int b = 0; b < logBins; ++b) {
        const Tap &tap = m->taps[static_cast<std::size_t>(b)];
        const float *row = tap.useLong ? longRow : shortRow;
        float v = 0;
        for (auto [k, w] : tap.weights)
            v += row[k] * w;
        out[b] = v;
    }
}

Transcription transcribe(const Spectrogram &shortWindow, const Spectrogram &longWindow)
{
    const std::size_t frames = std::min(shortWindow.frames, longWindow.frames);
    if (frames == 0) {
        Transcription empty;
        return empty;
    }
    Transcriber transcriber(shortWindow.sampleRate, shortWindow.size, longWindow.size, frames);
    for (std::size_t t = 0; t < frames; ++t)
        transcriber.addFrame(shortWindow.frame(t), longWindow.frame(t));
    return transcriber.finish();
}

Transcription Transcriber::finish()
{
    Transcription out;
    const std::vector<float> logSpectrum = std::move(m->logSpectrum);
    m->logSpectrum = {};
    const std::size_t frames = logSpectrum.size() / logBins;
    out.treble.assign(frames, {});
    out.bass.assign(frames, {});
    if (frames == 0)
        return out;
    static const Dictionary dictionary = harmonicDictionary();

    // Tuning: where, within each semitone, the energy sits on average.
    std::complex<double> phase = 0;
    for (std::size_t i = 0; i < logSpectrum.size(); ++i) {
        int within = static_cast<int>(i % logBins) % binsPerSemitone;
        phase += static_cast<double>(logSpectrum[i]) *
                 std::polar(1.0, 2 * std::numbers::pi * within / binsPerSemitone);
    }
    out.tuningSemitones = std::abs(phase) > 0 ? std::arg(phase) / (2 * std::numbers::pi) : 0.0;
    const double shift = out.tuningSemitones * binsPerSemitone;

    std::vector<float> tuned(logBins), whitened(logBins), activation(notes, 0.0f);
    constexpr int octave = 12 * binsPerSemitone;
    for (std::size_t t = 0; t < frames; ++t) {
        const float *row = logSpectrum.data() + t * logBins;
        double energy = 0;
        for (int b = 0; b < logBins; ++b) {
            double x = b + shift;
            int lo = static_cast<int>(std::floor(x));
            float frac = static_cast<float>(x - lo);
            float a = lo >= 0 && lo < logBins ? row[lo] : 0.0f;
            float c = lo + 1 >= 0 && lo + 1 < logBins ? row[lo + 1] : 0.0f;
            tuned[static_cast<std::size_t>(b)] = a * (1 - frac) + c * frac;
            energy += tuned[static_cast<std::size_t>(b)];
        }
        if (energy <= 1e-6) {
            std::fill(activation.begin(), activation.end(), 0.0f);
            continue;
        }
        // Whitening: take away the running mean over an octave and divide by (a root of) the running
        // deviation, so that broadband sound (drums) and the spectral tilt of the instruments weigh less.
        for (int b = 0; b < logBins; ++b) {
            int lo = std::max(0, b - octave / 2), hi = std::min(logBins - 1, b + octave / 2);
            double sum = 0, sq = 0;
            for (int k = lo; k <= hi; ++k) {
                sum += tuned[static_cast<std::size_t>(k)];
                sq += static_cast<double>(tuned[static_cast<std::size_t>(k)]) *
                      tuned[static_cast<std::size_t>(k)];
            }
            double count = hi - lo + 1;
            double mean = sum / count;
            double sd = std::sqrt(std::max(0.0, sq / count - mean * mean));
            double v = tuned[static_cast<std::size_t>(b)] - mean;
            whitened[static_cast<std::size_t>(b)] =
                v > 0 && sd > 1e-9 ? static_cast<float>(v / std::pow(sd, whiteningPower)) : 0.0f;
        }
        solveNonNegative(dictionary, whitened, activation);
        auto &treble = out.treble[t];
        auto &bass = out.bass[t];
        for (int n = 0; n < notes; ++n) {
            int note = Transcription::lowestNote + n;
            float a = activation[static_cast<std::size_t>(n)];
            treble[static_cast<std::size_t>(note % 12)] += a * trebleWeight(note);
            bass[static_cast<std::size_t>(note % 12)] += a * bassWeight(note);
        }
    }
    return out;
}

} // namespace brisola::engine
