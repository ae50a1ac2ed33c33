#include "Analysis.h"

#include "Audio.h"
#include "Stft.h"
#include "Transcription.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace brisola::engine {

namespace {

constexpr int onsetSize = 1024;
constexpr int onsetHop = 256;
constexpr int chromaSize = 4096;
constexpr int bassSize = 8192;
constexpr int chromaHop = 1024;
// The onset pass's part of the features' time; the chroma pass, with its transcription, takes the rest.
constexpr double onsetShare = 0.4;

float meanOf(const std::vector<float> &v)
{
    return v.empty() ? 0.0f : std::accumulate(v.begin(), v.end(), 0.0f) / static_cast<float>(v.size());
}

// Removes the slowly varying part and scales to unit deviation, so thresholds do not depend on level.
void detrendAndScale(std::vector<float> &v, int window)
{
    if (v.empty())
        return;
    std::vector<double> prefix(v.size() + 1, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i)
        prefix[i + 1] = prefix[i] + v[i];
    std::vector<float> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::size_t lo = i >= static_cast<std::size_t>(window) ? i - window : 0;
        std::size_t hi = std::min(v.size(), i + window + 1);
        double mean = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
        out[i] = std::max(0.0f, static_cast<float>(v[i] - mean));
    }
    double sq = 0;
    for (float x : out)
        sq += static_cast<double>(x) * x;
    double sd = std::sqrt(sq / static_cast<double>(out.size()));
    if (sd > 1e-9)
        for (float &x : out)
            x = static_cast<float>(x / sd);
    v = std::move(out);
}

double cosine(const Chroma &a, const std::array<double, 12> &b)
{
    double dot = 0, na = 0, nb = 0;
    for (int i = 0; i < 12; ++i) {
        dot += a[i] * b[i];
        na += static_cast<double>(a[i]) * a[i];
        nb += b[i] * b[i];
    }
    return (na > 1e-12 && nb > 1e-12) ? dot / std::sqrt(na * nb) : 0.0;
}

double cosine(const Chroma &a, const Chroma &b)
{
    std::array<double, 12> bd{};
    for (int i = 0; i < 12; ++i)
        bd[i] = b[i];
    return cosine(a, bd);
}

// Relative to the strongest pitch class, then log-compressed: leakage stays small, soft chord tones count.
Chroma compressed(Chroma c)
{
    float peak = *std::max_element(c.begin(), c.end());
    for (float &x : c)
        x = peak > 1e-9f ? std::log1p(2.0f * x / peak) : 0.0f;
    return c;
}

} // namespace

namespace {

// Passes on the share done of a computation made of parts, only when it has grown by a step, so the
// loops may offer it on every round.
class ShareReport {
public:
    explicit ShareReport(const std::function<void(double)> &report) : m_report(report) {}
    // `done` of `total` rounds of the part that spans [from, to] of the whole.
    void part(double from, double to, std::size_t done, std::size_t total)
    {
        const double share =
            from + (to - from) * (total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
        if (m_report && share >= m_next && share < 1.0) {
            m_report(share);
            m_next = share + 0.04;
        }
    }
    void finished()
    {
        if (m_report)
            m_report(1.0);
    }

private:
    const std::function<void(double)> &m_report;
    double m_next = 0;
};

} // namespace

Features extractFeatures(std::vector<float> input, int sampleRate)
{
    MonoSignal signal;
    signal.samples = resample(input, sampleRate, Features::analysisRate);
    signal.sampleRate = Features::analysisRate;
    signal.duration = static_cast<double>(input.size()) / sampleRate;
    input = {};
    return extractFeatures(std::move(signal), {});
}

Features extractFeatures(MonoSignal signal, const std::function<void(double)> &progress)
{
    Features f;
    ShareReport report(progress);
    if (signal.sampleRate != Features::analysisRate) {
        signal.samples = resample(signal.samples, signal.sampleRate, Features::analysisRate);
        signal.sampleRate = Features::analysisRate;
    }
    const std::vector<float> &mono = signal.samples;
    const int sr = Features::analysisRate;
    f.duration = signal.duration;
    // Spectrogram rows are used as they are computed: a long song's whole spectrograms would be larger than
    // the song itself.

    // Onset strength: log-magnitude spectral flux up to 8 kHz, and of the bass band alone.
    MagnitudeFrames os(mono, onsetSize, onsetHop);
    f.onsetRate = static_cast<double>(sr) / onsetHop;
    f.onset.assign(os.frames(), 0.0f);
    f.lowOnset.assign(os.frames(), 0.0f);
    std::size_t top = std::min(os.bins(), static_cast<std::size_t>(8000.0 * onsetSize / sr));
    std::size_t lowTop = static_cast<std::size_t>(160.0 * onsetSize / sr) + 1;
    std::vector<float> prev(os.bins(), 0.0f), cur(os.bins(), 0.0f);
    for (std::size_t t = 0; t < os.frames(); ++t) {
        report.part(0.0, onsetShare, t, os.frames());
        const float *row = os.row(t);
        float flux = 0, low = 0;
        for (std::size_t k = 1; k < top; ++k) {
            cur[k] = std::log1p(20.0f * row[k]);
            float d = cur[k] - prev[k];
            if (d > 0) {
                flux += d;
                if (k < lowTop)
                    low += d;
            }
        }
        f.onset[t] = t == 0 ? 0.0f : flux;
        f.lowOnset[t] = t == 0 ? 0.0f : low;
        std::swap(prev, cur);
    }
    int detrend = static_cast<int>(f.onsetRate * 0.5);
    detrendAndScale(f.onset, detrend);
    detrendAndScale(f.lowOnset, detrend);

    // Treble and bass chroma from an approximate transcription, with a longer window for the bass notes.
    MagnitudeFrames cs(mono, chromaSize, chromaHop);
    MagnitudeFrames bs(mono, bassSize, chromaHop);
    const std::size_t frames = cs.frames();
    f.chromaRate = static_cast<double>(sr) / chromaHop;
    f.chroma.resize(frames);
    f.bassChroma.resize(frames);
    f.levelDb.resize(frames);
    f.timbre.resize(frames);
    std::array<std::size_t, 17> edges{};
    for (int b = 0; b <= 16; ++b)
        edges[b] = std::min(cs.bins() - 1,
                            static_cast<std::size_t>(40.0 * std::pow(2.0, b * 8.5 / 16) * chromaSize / sr));
    Transcriber transcriber(sr, chromaSize, bassSize, frames);
    for (std::size_t t = 0; t < frames; ++t) {
        report.part(onsetShare, 0.8, t, frames);
        const float *row = cs.row(t);
        transcriber.addFrame(row, bs.row(t));
        for (int b = 0; b < 16; ++b) {
            double e = 0;
            for (std::size_t k = edges[b]; k <= edges[b + 1]; ++k)
                e += static_cast<double>(row[k]) * row[k];
            f.timbre[t][b] = static_cast<float>(std::log10(e + 1e-6));
        }
    }
    Transcription notes = transcriber.finish();
    for (std::size_t t = 0; t < frames; ++t) {
        f.chroma[t] = notes.treble[t];
        f.bassChroma[t] = notes.bass[t];
    }
    // Level from the signal itself over each chroma hop.
    for (std::size_t t = 0; t < frames; ++t) {
        std::size_t lo = t * chromaHop;
        std::size_t hi = std::min(mono.size(), lo + chromaHop);
        double sq = 0;
        for (std::size_t i = lo; i < hi; ++i)
            sq += static_cast<double>(mono[i]) * mono[i];
        double rms = hi > lo ? std::sqrt(sq / static_cast<double>(hi - lo)) : 0.0;
        f.levelDb[t] = static_cast<float>(20 * std::log10(rms + 1e-9));
        f.peakDb = std::max(f.peakDb, f.levelDb[t]);
    }
    report.finished();
    return f;
}

namespace {

// Tempo period in onset frames from the autocorrelation of the onset curve with a prior around 120 BPM.
double estimatePeriod(const std::vector<float> &onset, double rate, ShareReport &report, double from,
                      double to)
{
    const int minLag = static_cast<int>(std::floor(rate * 60.0 / 220.0));
    const int maxLag = static_cast<int>(std::ceil(rate * 60.0 / 50.0));
    std::vector<double> ac(static_cast<std::size_t>(maxLag * 2 + 2), 0.0);
    for (std::size_t lag = 0; lag < ac.size(); ++lag) {
        report.part(from, to, lag, ac.size());
        for (std::size_t i = lag; i < onset.size(); ++i)
            ac[lag] += static_cast<double>(onset[i]) * onset[i - lag];
    }
    double best = -1;
    int bestLag = static_cast<int>(rate * 0.5);
    for (int lag = minLag; lag <= maxLag; ++lag) {
        // Only periods the onsets really repeat at; the bar-level support below must not create one.
        if (ac[lag] < ac[lag - 1] || ac[lag] < ac[lag + 1])
            continue;
        double bpm = 60.0 * rate / lag;
        double prior = std::exp(-0.5 * std::pow(std::log2(bpm / 120.0) / 1.0, 2));
        // The bar level above supports the beat level.
        double score = ac[lag] + 0.5 * ac[static_cast<std::size_t>(2 * lag)];
        score *= prior;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    double a = ac[bestLag - 1], b = ac[bestLag], c = ac[bestLag + 1];
    double denom = a - 2 * b + c;
    double offset = std::abs(denom) > 1e-12 ? std::clamp(0.5 * (a - c) / denom, -0.5, 0.5) : 0.0;
    return bestLag + offset;
}

// Dynamic-programming beat tracker: beats sit on strong onsets and keep the period.
std::vector<std::size_t> dynamicBeats(const std::vector<float> &onset, double period, ShareReport &report,
                                      double from, double to)
{
    const std::size_t n = onset.size();
    std::vector<double> local(n, 0.0);
    const int half = static_cast<int>(std::round(period));
    std::vector<double> kernel(static_cast<std::size_t>(2 * half + 1));
    for (int i = -half; i <= half; ++i)
        kernel[static_cast<std::size_t>(i + half)] = std::exp(-0.5 * std::pow(i * 32.0 / period, 2));
    // The smoothing and the tracking below cost about the same per frame.
    const double middle = (from + to) / 2;
    for (std::size_t t = 0; t < n; ++t) {
        report.part(from, middle, t, n);
        double sum = 0;
        for (int i = -half; i <= half; ++i) {
            long j = static_cast<long>(t) + i;
            if (j >= 0 && j < static_cast<long>(n))
                sum += kernel[static_cast<std::size_t>(i + half)] * onset[static_cast<std::size_t>(j)];
        }
        local[t] = sum;
    }
    const double tightness = 100.0;
    std::vector<double> score(n, 0.0);
    std::vector<long> back(n, -1);
    const long lo = static_cast<long>(std::round(period * 2)), hi = static_cast<long>(std::round(period / 2));
    for (std::size_t t = 0; t < n; ++t) {
        report.part(middle, to, t, n);
        double best = -std::numeric_limits<double>::infinity();
        long arg = -1;
        for (long prev = static_cast<long>(t) - lo; prev <= static_cast<long>(t) - hi; ++prev) {
            if (prev < 0)
                continue;
            double penalty = std::log((static_cast<double>(t) - prev) / period);
            double s = score[static_cast<std::size_t>(prev)] - tightness * penalty * penalty;
            if (s > best) {
                best = s;
                arg = prev;
            }
        }
        score[t] = local[t] + (arg >= 0 ? std::max(best, 0.0) : 0.0);
        back[t] = (arg >= 0 && best > 0) ? arg : -1;
    }
    // End on the last local maximum of the cumulative score that is reasonably strong.
    std::vector<double> peaks;
    for (std::size_t t = 1; t + 1 < n; ++t)
        if (score[t] >= score[t - 1] && score[t] >= score[t + 1])
            peaks.push_back(score[t]);
    if (peaks.empty())
        return {};
    std::vector<double> sorted = peaks;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    double threshold = 0.5 * sorted[sorted.size() / 2];
    long last = -1;
    for (std::size_t t = n - 2; t >= 1; --t)
        if (score[t] >= score[t - 1] && score[t] >= score[t + 1] && score[t] > threshold) {
            last = static_cast<long>(t);
            break;
        }
    std::vector<std::size_t> beats;
    for (long t = last; t >= 0; t = back[static_cast<std::size_t>(t)])
        beats.push_back(static_cast<std::size_t>(t));
    std::reverse(beats.begin(), beats.end());

    // Trim weak beats at both ends (silence before and after the music).
    double sq = 0;
    for (double x : local)
        sq += x * x;
    double floor = 0.5 * std::sqrt(sq / static_cast<double>(n));
    while (!beats.empty() && local[beats.front()] < floor)
        beats.erase(beats.begin());
    while (!beats.empty() && local[beats.back()] < floor)
        beats.pop_back();
    return beats;
}

float valueNear(const std::vector<float> &v, double rate, double time)
{
    long centre = std::lround(time * rate);
    float best = 0;
    for (long i = centre - 2; i <= centre + 2; ++i)
        if (i >= 0 && i < static_cast<long>(v.size()))
            best = std::max(best, v[static_cast<std::size_t>(i)]);
    return best;
}

// Seconds per beat of a straight line through the beat times; 0 when they do not rise.
double fittedPeriod(const std::vector<double> &beats)
{
    const double count = static_cast<double>(beats.size());
    double mi = (count - 1) / 2, mt = 0;
    for (double b : beats)
        mt += b / count;
    double num = 0, den = 0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        num += (static_cast<double>(i) - mi) * (beats[i] - mt);
        den += (static_cast<double>(i) - mi) * (static_cast<double>(i) - mi);
    }
    return den > 0 && num > 0 ? num / den : 0.0;
}

// The spectral flux hears an attack as its leading edge enters the window, before it reaches the window's
// middle, so the centre of the onset pulse comes early: by 5 to 9 ms on sharp synthetic attacks (drums,
// struck and plucked tones; the louder the earlier; 6 ms on whole songs at mixing level), by 2.5 to 3.5 ms
// on the softer attacks of sampled instruments. This lies between the two.
constexpr double onsetLead = 0.005;
// An onset pulse worth placing a beat by, in the onset curve's deviations.
constexpr float pulseFloor = 1.0f;

// Beat times within the onset frame: each tracked frame moves to the centre of the onset pulse on it (the
// frame where the attack peaks, the one before and the two its decay lasts), corrected by the flux's lead.
// A beat without a pulse of its own (a rest or a tie across it) keeps its place among its neighbours.
std::vector<double> attackTimes(const std::vector<float> &onset, double rate,
                                const std::vector<std::size_t> &frames)
{
    const long last = static_cast<long>(onset.size()) - 1;
    auto at = [&](long i) { return i < 0 || i > last ? 0.0f : onset[static_cast<std::size_t>(i)]; };
    std::vector<double> times(frames.size());
    std::vector<std::size_t> placed;
    for (std::size_t b = 0; b < frames.size(); ++b) {
        const long frame = static_cast<long>(frames[b]);
        times[b] = static_cast<double>(frame) / rate;
        long peak = frame;
        for (long i = frame - 2; i <= frame + 2; ++i)
            if (at(i) > at(peak))
                peak = i;
        // The strongest value at the edge of the search may be the flank of a neighbouring note's pulse. The
        // first frame has no flux (no frame before it), so the pulse of an attack on the recording's very
        // start is cut short.
        if (at(peak) < pulseFloor || at(peak) < at(peak - 1) || at(peak) < at(peak + 1) || peak <= 2)
            continue;
        double sum = 0, weighted = 0;
        for (long i = std::max(0L, peak - 1); i <= std::min(last, peak + 2); ++i) {
            sum += at(i);
            weighted += static_cast<double>(i) * at(i);
        }
        times[b] = weighted / sum / rate + onsetLead;
        placed.push_back(b);
    }
    if (placed.empty())
        return times;
    // Unplaced beats: evenly between the placed ones around them, before the first and after the last at
    // the spacing of the two placed nearest (at their frame's distance when only one is placed).
    auto along = [&](std::size_t b, std::size_t from, std::size_t to) {
        return times[from] + (times[to] - times[from]) *
                                 (static_cast<double>(b) - static_cast<double>(from)) /
                                 (static_cast<double>(to) - static_cast<double>(from));
    };
    for (std::size_t b = 0, k = 0; b < frames.size(); ++b) {
        while (k < placed.size() && placed[k] < b)
            ++k;
        if (k < placed.size() && placed[k] == b)
            continue;
        if (k > 0 && k < placed.size())
            times[b] = along(b, placed[k - 1], placed[k]);
        else if (placed.size() >= 2)
            times[b] = std::max(0.0, k == 0 ? along(b, placed[0], placed[1])
                                            : along(b, placed[placed.size() - 2], placed.back()));
        else
            times[b] = std::max(
                0.0, times[placed[0]] +
                         (static_cast<double>(frames[b]) - static_cast<double>(frames[placed[0]])) / rate);
    }
    return times;
}

std::vector<float> standardised(std::vector<float> v)
{
    float m = meanOf(v);
    double sq = 0;
    for (float x : v)
        sq += (x - m) * (x - m);
    float sd = v.empty() ? 1.0f : static_cast<float>(std::sqrt(sq / static_cast<double>(v.size())));
    for (float &x : v)
        x = sd > 1e-6f ? (x - m) / sd : 0.0f;
    return v;
}

} // namespace

BeatGrid trackBeats(const Features &f, const std::function<void(double)> &progress)
{
    BeatGrid grid;
    if (f.onset.size() < static_cast<std::size_t>(f.onsetRate * 3))
        return grid;
    // Shares of the work: the tempo, the beats, the beats again at a faster tempo, the meter.
    ShareReport report(progress);
    double period = estimatePeriod(f.onset, f.onsetRate, report, 0.0, 0.4);
    auto frames = dynamicBeats(f.onset, period, report, 0.4, 0.7);
    if (frames.size() < 8)
        return grid;
    // Notes between the beats as strong as those on them mean the beat is faster: the tracker found
    // a grouping of two or three real beats.
    {
        double on = 0, halves = 0, thirds = 0, bothThirds = 0;
        for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
            double a = static_cast<double>(frames[i]), b = static_cast<double>(frames[i + 1]);
            on += valueNear(f.onset, 1.0, a);
            halves += valueNear(f.onset, 1.0, (a + b) / 2);
            const float first = valueNear(f.onset, 1.0, a + (b - a) / 3);
            const float second = valueNear(f.onset, 1.0, a + 2 * (b - a) / 3);
            thirds += 0.5 * (first + second);
            bothThirds += std::min(first, second);
        }
        // Weaker notes on both thirds of the beat and none at its middle also split it: the dotted beat of a
        // 6/8 or a quick 3/4 bar. A swung offbeat sounds on the second third only.
        const bool threes =
            (thirds > 0.7 * on && thirds > halves * 1.1) || (bothThirds > 0.15 * on && halves < 0.15 * on);
        int split = 1;
        if (threes && 60.0 * f.onsetRate / (period / 3) <= 200)
            split = 3;
        else if (halves > 0.7 * on && 60.0 * f.onsetRate / (period / 2) <= 200)
            split = 2;
        if (split > 1) {
            period /= split;
            frames = dynamicBeats(f.onset, period, report, 0.7, 0.95);
        }
    }
    // A beat exists when beats land clearly above the average onset strength.
    double atBeats = 0;
    for (auto t : frames)
        atBeats += valueNear(f.onset, 1.0, static_cast<double>(t));
    atBeats /= static_cast<double>(frames.size());
    if (atBeats < 1.5)
        return grid;
    // A beat on the song's very first frame has no onset before it to stand out from, so the tracker
    // starts a beat later and the song's first bar would be lost. The beat one period before the first
    // is kept when it falls at the start and the song already sounds there as loud as at that first beat.
    bool leadingBeat = false;
    {
        const double gap = period;
        const double earlier = static_cast<double>(frames.front()) - gap;
        auto level = [&](double from, double to) {
            const long lo = std::max(0L, std::lround(from / f.onsetRate * f.chromaRate));
            const long hi =
                std::min(static_cast<long>(f.levelDb.size()), std::lround(to / f.onsetRate * f.chromaRate));
            double energy = 0;
            for (long t = lo; t < hi; ++t)
                energy += std::pow(10.0, f.levelDb[static_cast<std::size_t>(t)] / 10.0);
            return hi > lo ? 10 * std::log10(energy / static_cast<double>(hi - lo) + 1e-12) : -120.0;
        };
        const double first = static_cast<double>(frames.front());
        leadingBeat = earlier > -0.2 * gap && earlier < 0.25 * gap &&
                      level(std::max(0.0, earlier), first) > level(first, first + gap) - 6.0;
    }
    // The first onset frame is centred at 0 s.
    grid.beats = attackTimes(f.onset, f.onsetRate, frames);
    if (leadingBeat) {
        const double fitted = fittedPeriod(grid.beats);
        const double beat = fitted > 0 ? fitted : period / f.onsetRate;
        grid.beats.insert(grid.beats.begin(), std::max(0.0, grid.beats.front() - beat));
    }
    // Tempo from a straight line through the beat times.
    const double fitted = fittedPeriod(grid.beats);
    grid.bpm = fitted > 0 ? 60.0 / fitted : 60.0 * f.onsetRate / period;
    grid.found = true;

    // Meter and downbeat: bars begin where harmony changes and the kick drum falls.
    BeatFeatures bf = beatSynchronous(f, grid.beats);
    const std::size_t n = grid.beats.size();
    std::vector<float> change(n, 0.0f), crossing(n, 0.0f), kick(n, 0.0f), accent(n, 0.0f);
    // Besides the change from the beat before, the change from the beat before that: players anticipate a
    // chord by half a beat, so the beat just before a bar line often sounds the next one already.
    for (std::size_t i = 0; i < n; ++i) {
        change[i] =
            i == 0 ? 0.0f
                   : static_cast<float>(1.0 - cosine(compressed(bf.chroma[i]), compressed(bf.chroma[i - 1])));
        crossing[i] =
            i < 2 ? 0.0f
                  : static_cast<float>(1.0 - cosine(compressed(bf.chroma[i]), compressed(bf.chroma[i - 2])));
        kick[i] = valueNear(f.lowOnset, f.onsetRate, grid.beats[i]);
        accent[i] = valueNear(f.onset, f.onsetRate, grid.beats[i]);
    }
    change = standardised(change);
    crossing = standardised(crossing);
    kick = standardised(kick);
    accent = standardised(accent);
    std::vector<float> strength(n);
    for (std::size_t i = 0; i < n; ++i)
        strength[i] = 0.5f * (change[i] + crossing[i]) + 0.6f * kick[i] + 0.3f * accent[i];

    struct Choice {
        int meter;
        std::size_t phase;
        double score;
    };
    auto bestFor = [&](int meter) {
        Choice c{meter, 0, -1e9};
        for (int phase = 0; phase < meter; ++phase) {
            double on = 0, count = 0;
            for (std::size_t i = static_cast<std::size_t>(phase); i < n;
                 i += static_cast<std::size_t>(meter)) {
                on += strength[i];
                ++count;
            }
            double s = count > 0 ? on / count : 0;
            if (s > c.score)
                c = {meter, static_cast<std::size_t>(phase), s};
        }
        return c;
    };
    Choice four = bestFor(4), three = bestFor(3), six = bestFor(6);
    Choice pick = four;
    if (three.score > four.score + 0.15)
        pick = three;
    // Six beats to the bar only for quick beats whose bars clearly begin on every other group of three:
    // in 3/4 both groups of a pair start bars alike, and the second group brings a chord of its own.
    if (pick.meter == 3 && grid.bpm >= 100) {
        double first = 0, second = 0, count = 0, agreeing = 0, midChange = 0, offChange = 0;
        for (std::size_t i = six.phase; i + 5 < n; i += 6) {
            first += strength[i];
            second += strength[i + 3];
            agreeing += strength[i] > strength[i + 3] ? 1 : 0;
            midChange += change[i + 3];
            offChange += (change[i + 1] + change[i + 2] + change[i + 4] + change[i + 5]) / 4;
            ++count;
        }
        // Each beat of the second group against the same beat of the first and of the next bar's first:
        // held chords sound alike within a bar of 6/8 and differ across its bar line.
        double within = 0, across = 0, pairs = 0;
        for (std::size_t i = six.phase; i + 8 < n; i += 6)
            for (std::size_t k = 0; k < 3; ++k) {
                within += cosine(compressed(bf.chroma[i + k]), compressed(bf.chroma[i + 3 + k]));
                across += cosine(compressed(bf.chroma[i + 3 + k]), compressed(bf.chroma[i + 6 + k]));
                ++pairs;
            }
        const bool accented = count > 0 && (first - second) / count > 1.0 && agreeing >= 0.8 * count;
        const bool heldOver = pairs > 0 && (within - across) / pairs > 0.2;
        // ...and whose middle beat brings no more change of harmony than the beats between.
        if (count > 0 && (accented || heldOver) && (midChange - offChange) / count < 0.3)
            pick = six;
    }
    // Bars of six beats whose even beats carry the onsets, two by two: the tracker followed the eighths of
    // a slow triple meter, so every other beat is the real one.
    if (pick.meter == 4 && six.score > std::max(four.score, three.score) + 0.5 && grid.bpm / 2 >= 40) {
        double even = 0, odd = 0, count = 0;
        for (std::size_t i = six.phase; i + 5 < n; i += 6) {
            even += (accent[i + 2] + accent[i + 4]) / 2;
            odd += (accent[i + 1] + accent[i + 3] + accent[i + 5]) / 3;
            ++count;
        }
        if (count > 0 && (even - odd) / count > 1.0) {
            std::vector<double> kept;
            for (std::size_t i = six.phase % 2; i < n; i += 2)
                kept.push_back(grid.beats[i]);
            grid.beats = std::move(kept);
            grid.bpm /= 2;
            pick = {3, six.phase / 2, six.score};
        }
    }
    grid.beatsPerBar = pick.meter;
    grid.beatUnit = pick.meter == 6 ? 8 : 4;
    grid.firstDownbeat = pick.phase;
    report.finished();
    return grid;
}

BeatFeatures beatSynchronous(const Features &f, const std::vector<double> &beats)
{
    BeatFeatures out;
    const std::size_t n = beats.size();
    out.chroma.assign(n, Chroma{});
    out.bass.assign(n, Chroma{});
    out.levelDb.assign(n, -120.0f);
    out.timbre.assign(n, std::array<float, 16>{});
    double typical = 0.5;
    if (n >= 2) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < n; ++i)
            gaps.push_back(beats[i] - beats[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
        typical = gaps[gaps.size() / 2];
    }
    for (std::size_t i = 0; i < n; ++i) {
        double start = beats[i];
        double end = i + 1 < n ? beats[i + 1] : start + typical;
        // Only frames whose window lies inside the beat: the previous chord may still ring at its start,
        // and the next one's attack would reach back into its end.
        const double halfWindow = 0.5 * chromaSize / Features::analysisRate;
        double from = start + std::min(halfWindow, 0.3 * (end - start));
        double to = end - std::min(halfWindow, 0.3 * (end - start));
        long lo = static_cast<long>(std::ceil(from * f.chromaRate));
        long hi = static_cast<long>(std::floor(to * f.chromaRate));
        if (hi < lo)
            lo = hi = std::lround(0.5 * (start + end) * f.chromaRate);
        double energy = 0;
        int count = 0;
        for (long t = lo; t <= hi && t < static_cast<long>(f.chroma.size()); ++t) {
            if (t < 0)
                continue;
            for (int p = 0; p < 12; ++p) {
                out.chroma[i][p] += f.chroma[static_cast<std::size_t>(t)][p];
                out.bass[i][p] += f.bassChroma[static_cast<std::size_t>(t)][p];
            }
            for (int b = 0; b < 16; ++b)
                out.timbre[i][b] += f.timbre[static_cast<std::size_t>(t)][b];
            energy += std::pow(10.0, f.levelDb[static_cast<std::size_t>(t)] / 10.0);
            ++count;
        }
        if (count > 0) {
            for (int p = 0; p < 12; ++p) {
                out.chroma[i][p] /= static_cast<float>(count);
                out.bass[i][p] /= static_cast<float>(count);
            }
            for (int b = 0; b < 16; ++b)
                out.timbre[i][b] /= static_cast<float>(count);
            out.levelDb[i] = static_cast<float>(10 * std::log10(energy / count + 1e-12));
        }
    }
    return out;
}

int Key::fifths() const
{
    // Signature of the major key with this tonic (or the relative major of a minor key).
    int major = minor ? (tonic + 3) % 12 : tonic;
    static const int table[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    return table[major];
}

std::string Key::name() const
{
    return pitchName(tonic, *this) + (minor ? "m" : "");
}

namespace {

enum class TriadClass { major, minor, diminished, other };

TriadClass triadClass(const BeatChord &c, const Models &models)
{
    const auto &w = models.qualities[static_cast<std::size_t>(c.quality)].weights;
    if (w[4] > 0.5 && w[7] > 0.5)
        return TriadClass::major;
    if (w[3] > 0.5 && w[7] > 0.5)
        return TriadClass::minor;
    if (w[3] > 0.5 && w[6] > 0.5)
        return TriadClass::diminished;
    return TriadClass::other;
}

// How well the chords sit in a key: diatonic chords count, the tonic, subdominant and dominant more.
double chordFit(const std::vector<BeatChord> &chords, const Key &key, const Models &models)
{
    using T = TriadClass;
    struct Degree {
        int offset;
        T triad;
        double weight;
    };
    static const std::vector<Degree> major = {{0, T::major, 2.0},      {2, T::minor, 1.0}, {4, T::minor, 1.0},
                                              {5, T::major, 1.5},      {7, T::major, 1.5}, {9, T::minor, 1.0},
                                              {11, T::diminished, 1.0}};
    static const std::vector<Degree> minor = {{0, T::minor, 2.0}, {2, T::diminished, 1.0}, {3, T::major, 1.0},
                                              {5, T::minor, 1.5}, {7, T::major, 1.5},      {7, T::minor, 1.0},
                                              {8, T::major, 1.0}, {10, T::major, 1.0}};
    const auto &degrees = key.minor ? minor : major;
    double sum = 0, count = 0;
    for (const BeatChord &c : chords) {
        if (c.quality < 0)
            continue;
        ++count;
        T triad = triadClass(c, models);
        int offset = (c.root - key.tonic + 12) % 12;
        for (const Degree &d : degrees)
            if (d.offset == offset && (d.triad == triad || triad == T::other)) {
                sum += d.weight;
                break;
            }
    }
    return count > 0 ? sum / (2.0 * count) : 0.0;
}

double profileCorrelation(const std::array<double, 12> &x, const std::array<double, 12> &y, int shift)
{
    double mx = 0, my = 0;
    for (int i = 0; i < 12; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= 12;
    my /= 12;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < 12; ++i) {
        double a = x[(i + shift) % 12] - mx, b = y[i] - my;
        sxy += a * b;
        sxx += a * a;
        syy += b * b;
    }
    return (sxx > 0 && syy > 0) ? sxy / std::sqrt(sxx * syy) : 0.0;
}

} // namespace

Key estimateKey(const BeatFeatures &bf, const Models &models, const std::vector<BeatChord> &chords)
{
    std::array<double, 12> profile{};
    for (std::size_t i = 0; i < bf.chroma.size(); ++i) {
        Chroma c = compressed(bf.chroma[i]);
        Chroma b = compressed(bf.bass[i]);
        double norm = 0, bnorm = 0;
        for (int p = 0; p < 12; ++p) {
            norm += c[p];
            bnorm += b[p];
        }
        for (int p = 0; p < 12; ++p) {
            if (norm > 1e-9)
                profile[p] += c[p] / norm;
            if (bnorm > 1e-9)
                profile[p] += 0.5 * b[p] / bnorm;
        }
    }
    // Cadences: a major or dominant chord resolving down a fifth names its tonic and, by the chord it
    // lands on, the mode; the profiles alone confuse relative keys and the dominant.
    std::array<std::array<double, 2>, 12> cadences{};
    double changes = 0;
    const BeatChord *previous = nullptr;
    for (const BeatChord &c : chords) {
        if (c.quality < 0 || (previous && c.root == previous->root && c.quality == previous->quality))
            continue;
        if (previous) {
            ++changes;
            TriadClass from = triadClass(*previous, models), to = triadClass(c, models);
            if (from == TriadClass::major && (previous->root - c.root + 12) % 12 == 7 &&
                (to == TriadClass::major || to == TriadClass::minor))
                cadences[static_cast<std::size_t>(c.root)][to == TriadClass::minor ? 1 : 0] += 1;
        }
        previous = &c;
    }
    Key best;
    double bestScore = -1e9;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : {false, true}) {
            Key key{tonic, minor};
            double score =
                profileCorrelation(profile, minor ? models.minorProfile : models.majorProfile, tonic) +
                models.keyChordWeight * chordFit(chords, key, models) +
                (changes > 0 ? models.keyCadenceWeight *
                                   cadences[static_cast<std::size_t>(tonic)][minor ? 1 : 0] / changes
                             : 0.0);
            if (score > bestScore) {
                bestScore = score;
                best = key;
            }
        }
    return refineKey(best, chords, models);
}

Key refineKey(const Key &key, const std::vector<BeatChord> &chords, const Models &models)
{
    // Profiles confuse a key with its relative; the chord the song rests on, and ends on, tells them apart.
    auto tonicWeight = [&](int tonic, bool minor) {
        double weight = 0;
        for (std::size_t i = 0; i < chords.size(); ++i) {
            const BeatChord &c = chords[i];
            if (c.quality < 0 || c.root != tonic)
                continue;
            const auto &w = models.qualities[static_cast<std::size_t>(c.quality)].weights;
            bool isMinor = w[3] > 0.5 && w[7] > 0.5;
            bool isMajor = w[4] > 0.5 && w[7] > 0.5;
            if ((minor && isMinor) || (!minor && isMajor))
                weight += 1.0;
        }
        for (std::size_t i = chords.size(); i-- > 0;)
            if (chords[i].quality >= 0) {
                const auto &w = models.qualities[static_cast<std::size_t>(chords[i].quality)].weights;
                bool isMinor = w[3] > 0.5 && w[7] > 0.5;
                if (chords[i].root == tonic && isMinor == minor)
                    weight += 0.1 * static_cast<double>(chords.size());
                break;
            }
        return weight;
    };
    Key relative = key.minor ? Key{(key.tonic + 3) % 12, false} : Key{(key.tonic + 9) % 12, true};
    return tonicWeight(relative.tonic, relative.minor) > 1.2 * tonicWeight(key.tonic, key.minor) ? relative
                                                                                                 : key;
}

namespace {

struct ChordState {
    BeatChord chord;
    std::array<double, 12> treble{};     // template: chord tones, tensions lighter
    std::array<double, 12> jazzTreble{}; // the same with the tensions of jazz harmony
    std::array<bool, 12> tones{};        // chord tones, for the bass
    double logPrior = 0;
};

// Every chord with every chord tone in the bass (root position first). Inversions are states of their
// own so that a bass on the third does not pull the root onto it.
std::vector<ChordState> chordStates(const Models &models)
{
    std::vector<ChordState> states;
    for (std::size_t q = 0; q < models.qualities.size(); ++q) {
        const ChordQuality &quality = models.qualities[q];
        for (int r = 0; r < 12; ++r) {
            ChordState base;
            base.chord = {r, static_cast<int>(q), -1};
            for (int p = 0; p < 12; ++p)
                if (quality.weights[p] > 0) {
                    base.treble[(r + p) % 12] = quality.weights[p];
                    base.tones[(r + p) % 12] = true;
                }
            for (int t : quality.tensions)
                if (!base.tones[(r + t) % 12])
                    base.treble[(r + t) % 12] = models.tensionWeight;
            base.jazzTreble = base.treble;
            for (int t : quality.jazzTensions)
                if (!base.tones[(r + t) % 12])
                    base.jazzTreble[(r + t) % 12] = models.tensionWeight;
            base.logPrior = std::log(quality.prior) + (quality.seventh ? std::log(models.seventhPrior) : 0.0);
            states.push_back(base);
            for (int p = 1; p < 12; ++p)
                if (quality.weights[p] > 0.5) {
                    ChordState inverted = base;
                    inverted.chord.bass = (r + p) % 12;
                    inverted.logPrior += std::log(models.inversionPrior);
                    states.push_back(inverted);
                }
        }
    }
    return states;
}

// Share of the chord's tones that belong to the key's scale (minor with its leading tone).
double keyFit(const ChordState &state, const Key &key)
{
    static const std::array<bool, 12> major = {true,  false, true,  false, true,  true,
                                               false, true,  false, true,  false, true};
    static const std::array<bool, 12> minor = {true,  false, true, true,  false, true,
                                               false, true,  true, false, true,  true};
    const auto &scale = key.minor ? minor : major;
    int in = 0, all = 0;
    for (int p = 0; p < 12; ++p)
        if (state.tones[p]) {
            ++all;
            in += scale[(p - key.tonic + 12) % 12] ? 1 : 0;
        }
    return all ? static_cast<double>(in) / all : 1.0;
}

long barPosition(std::size_t beat, const BeatGrid &grid)
{
    const int meter = std::max(1, grid.beatsPerBar);
    return ((static_cast<long>(beat) - static_cast<long>(grid.firstDownbeat)) % meter + meter) % meter;
}

bool strongBeat(long position, int meter)
{
    return position == 0 || (meter % 2 == 0 && position == meter / 2);
}

// The treble of a beat with a tune standing out over a quieter chord (a horn over rootless voicings): the
// one loud note is brought down to the chord's level, so the chord's own tones weigh as much as the tune.
Chroma underTheTune(const Chroma &chroma, const Models &models)
{
    Chroma sorted = chroma;
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    if (!(sorted[1] < models.tuneDominance * sorted[0]))
        return compressed(chroma);
    const float level = static_cast<float>(models.tuneDominance) * sorted[0];
    Chroma out{};
    for (int p = 0; p < 12; ++p)
        out[p] = level > 1e-9f ? std::log1p(2.0f * std::min(chroma[p], level) / level) : 0.0f;
    return out;
}

// How much a beat's treble tells of its chord, from how many pitch classes share it: a beat with one note
// standing out (the tune between two strokes of the chord) tells little, and would favour the smaller
// chords that match that note best.
double chordLikeness(const Chroma &compressedChroma, const Models &models)
{
    double sum = 0, squares = 0;
    for (float x : compressedChroma) {
        sum += x;
        squares += static_cast<double>(x) * x;
    }
    const double spread = squares > 1e-12 ? sum * sum / squares : 0.0;
    return models.fullChordSpread > 1.0
               ? std::clamp((spread - 1.0) / (models.fullChordSpread - 1.0), 0.0, 1.0)
               : 1.0;
}

// Viterbi over beats; the chance of a change depends on where the beat falls in the bar, and with a key
// the chords outside it cost a little. `jazz`: the song's harmony is mostly seventh chords, heard under a
// tune that stands out.
std::vector<BeatChord> decodeChords(const BeatFeatures &bf, const BeatGrid &grid, const Models &models,
                                    const std::vector<ChordState> &states, const Key *key, bool jazz,
                                    double *likelihood = nullptr)
{
    const std::size_t n = bf.chroma.size();
    float loudest = -120;
    for (float l : bf.levelDb)
        loudest = std::max(loudest, l);
    const int count = static_cast<int>(states.size()) + 1;
    const int none = count - 1;
    const int meter = std::max(1, grid.beatsPerBar);
    const double k = models.emissionSharpness;

    std::vector<double> statePrior(states.size());
    const double keyWeight = jazz && models.jazzKeyWeight >= 0 ? models.jazzKeyWeight : models.keyWeight;
    for (std::size_t s = 0; s < states.size(); ++s) {
        statePrior[s] = states[s].logPrior + (key ? k * keyWeight * (keyFit(states[s], *key) - 1.0) : 0.0);
        // Where sevenths are the rule, a passing seventh is no longer the likelier reading.
        if (jazz && models.qualities[static_cast<std::size_t>(states[s].chord.quality)].seventh)
            statePrior[s] += std::log(models.jazzSeventhPrior / models.seventhPrior);
    }

    // A treble that does not change from the last beat is one chord, whatever the bass walks through.
    std::vector<bool> steady(n, false);
    for (std::size_t i = 1; i < n; ++i)
        steady[i] =
            1.0 - cosine(compressed(bf.chroma[i]), compressed(bf.chroma[i - 1])) < models.steadyChange;

    std::vector<double> emission(n * static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i) {
        Chroma c = compressed(bf.chroma[i]);
        const Chroma heard = jazz ? underTheTune(bf.chroma[i], models) : c;
        Chroma b = bf.bass[i];
        float bmax = *std::max_element(b.begin(), b.end());
        for (float &x : b)
            x = bmax > 1e-6f ? x / bmax : 0.0f;
        bool quiet = bf.levelDb[i] < loudest + models.noChordLevelDb || bf.levelDb[i] < -70;
        const double trebleWeight = jazz ? chordLikeness(c, models) : 1.0;
        const long position = barPosition(i, grid);
        double bassWeight = position == 0                               ? models.bassWeight
                            : strongBeat(position, meter) && !steady[i] ? models.bassWeightHalfBar
                                                                        : models.bassWeightWeakBeat;
        double *row = emission.data() + i * static_cast<std::size_t>(count);
        for (int s = 0; s < none; ++s) {
            const ChordState &state = states[static_cast<std::size_t>(s)];
            int bassPc = state.chord.bass >= 0 ? state.chord.bass : state.chord.root;
            float outside = 0, inside = 0;
            for (int p = 0; p < 12; ++p)
                (state.tones[p] ? inside : outside) = std::max(state.tones[p] ? inside : outside, b[p]);
            double bass =
                b[bassPc] + models.bassChordToneShare * inside - models.bassOutsidePenalty * outside;
            row[s] = k * (trebleWeight * cosine(heard, jazz ? state.jazzTreble : state.treble) +
                          bassWeight * bass) +
                     statePrior[static_cast<std::size_t>(s)];
        }
        // A flat or empty chroma (drums alone, silence) compares at about 0.5 with any triad.
        row[none] = quiet ? k * 5.0 : k * 0.45;
    }

    auto stay = [&](std::size_t i) {
        long pos = barPosition(i, grid);
        double p = pos == 0                 ? models.stayOnDownbeat
                   : strongBeat(pos, meter) ? models.stayHalfBar
                                            : models.stayOtherBeat;
        return steady[i] ? std::max(p, models.stayWhenSteady) : p;
    };
    std::vector<double> score(emission.begin(), emission.begin() + count);
    std::vector<int> back(n * static_cast<std::size_t>(count), 0);
    std::vector<double> next(static_cast<std::size_t>(count));
    for (std::size_t i = 1; i < n; ++i) {
        int bestPrev = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
        double p = stay(i);
        for (int s = 0; s < count; ++s) {
            double ps = s == none ? std::max(p, models.stayNoChord) : p;
            double keep = score[static_cast<std::size_t>(s)] + std::log(ps);
            double move = score[static_cast<std::size_t>(bestPrev)] + std::log((1 - ps) / (count - 1));
            int from = s;
            double best = keep;
            if (bestPrev != s && move > keep) {
                best = move;
                from = bestPrev;
            }
            next[static_cast<std::size_t>(s)] = best + emission[i * static_cast<std::size_t>(count) + s];
            back[i * static_cast<std::size_t>(count) + s] = from;
        }
        std::swap(score, next);
    }
    std::vector<int> path(n);
    path[n - 1] = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
    if (likelihood)
        *likelihood = score[static_cast<std::size_t>(path[n - 1])];
    for (std::size_t i = n - 1; i > 0; --i)
        path[i - 1] = back[i * static_cast<std::size_t>(count) + path[i]];
    std::vector<BeatChord> out(n);
    for (std::size_t i = 0; i < n; ++i)
        if (path[i] != none)
            out[i] = states[static_cast<std::size_t>(path[i])].chord;
    return out;
}

} // namespace

// Log-likelihood per beat by which another downbeat phase must read the chords better.
constexpr double phaseGainPerBeat = 0.15;

BeatGrid placeBarsByHarmony(const BeatFeatures &bf, BeatGrid grid, const Models &models)
{
    const std::size_t meter = static_cast<std::size_t>(std::max(1, grid.beatsPerBar));
    if (bf.chroma.size() < 4 * meter)
        return grid;
    const std::vector<ChordState> states = chordStates(models);
    auto likelihoodAt = [&](std::size_t phase) {
        BeatGrid trial = grid;
        trial.firstDownbeat = phase;
        double likelihood = 0;
        decodeChords(bf, trial, models, states, nullptr, false, &likelihood);
        return likelihood;
    };
    // Only a beat either side, where an anticipated chord puts a bar line, and only for a clear gain: the
    // half-bar phase is the drums' to tell, since chords two to the bar read almost as well either way.
    const std::size_t tracked = grid.firstDownbeat % meter;
    const double base = likelihoodAt(tracked);
    double bestGain = phaseGainPerBeat * static_cast<double>(bf.chroma.size());
    for (std::size_t phase : {(tracked + meter - 1) % meter, (tracked + 1) % meter}) {
        const double gain = likelihoodAt(phase) - base;
        if (gain > bestGain) {
            bestGain = gain;
            grid.firstDownbeat = phase;
        }
    }
    return grid;
}

std::vector<BeatChord> recogniseChords(const BeatFeatures &bf, const BeatGrid &grid, const Models &models,
                                       bool withBass)
{
    const std::size_t n = bf.chroma.size();
    if (n == 0)
        return {};
    const std::vector<ChordState> states = chordStates(models);
    // First without a key, then again with the key those chords suggest as context. A song whose chords
    // read mostly as sevenths is jazz harmony: it is read again as such.
    std::vector<BeatChord> out = decodeChords(bf, grid, models, states, nullptr, false);
    std::size_t sevenths = 0;
    for (const BeatChord &c : out)
        sevenths += c.quality >= 0 && models.qualities[static_cast<std::size_t>(c.quality)].seventh ? 1 : 0;
    const bool jazz = models.jazzSeventhShare > 0 &&
                      static_cast<double>(sevenths) >= models.jazzSeventhShare * static_cast<double>(n);
    if (jazz)
        out = decodeChords(bf, grid, models, states, nullptr, true);
    if (models.keyWeight > 0) {
        const Key key = estimateKey(bf, models, out);
        out = decodeChords(bf, grid, models, states, &key, jazz);
    }
    const int meter = std::max(1, grid.beatsPerBar);
    if (!withBass)
        for (BeatChord &c : out)
            c.bass = -1;
    // One bass for each stretch of a chord, by a vote weighted towards the strong beats: a bass line
    // walking between root and fifth under one chord does not change the symbol on every beat.
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && out[end].quality == out[start].quality && out[end].root == out[start].root)
            ++end;
        std::map<int, double> votes;
        for (std::size_t i = start; i < end; ++i) {
            long pos = barPosition(i, grid);
            votes[out[i].bass] += pos == 0 ? 3.0 : strongBeat(pos, meter) ? 2.0 : 1.0;
        }
        int bass = std::max_element(votes.begin(), votes.end(), [](const auto &x, const auto &y) {
                       return x.second < y.second;
                   })->first;
        for (std::size_t i = start; i < end; ++i)
            out[i].bass = bass;
        start = end;
    }
    return out;
}

namespace {

bool usesFlats(const Key &key)
{
    return key.fifths() < 0;
}

// Letters C D E F G A B and their pitch classes and tonal pitch classes (MuseScore's line of fifths).
constexpr int letterPitch[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int letterTpc[7] = {14, 16, 18, 13, 15, 17, 19};
constexpr char letterName[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};

NoteSpelling spelledAs(int letter, int pc)
{
    letter = ((letter % 7) + 7) % 7;
    int alter = ((pc - letterPitch[letter]) % 12 + 12) % 12;
    return {letter, alter > 6 ? alter - 12 : alter};
}

// Letters above the root for each interval of a chord: thirds, fifths and sevenths on their own letters,
// so a diminished fifth is a fifth and a raised fifth too; a diminished seventh where the chord is one.
std::array<int, 12> letterSteps(const std::array<bool, 12> &tones)
{
    std::array<int, 12> steps = {0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6};
    if (tones[3] && tones[6] && tones[9] && !tones[10] && !tones[11])
        steps[9] = 6;
    return steps;
}

// The root letters a pitch class may take with at most one sharp or flat (B# and Cb among them).
std::vector<int> rootLetters(int pc)
{
    std::vector<int> letters;
    for (int l = 0; l < 7; ++l) {
        int alter = ((pc - letterPitch[l]) % 12 + 12) % 12;
        if (alter == 0 || alter == 1 || alter == 11)
            letters.push_back(l);
    }
    return letters;
}

// The accidental the key signature puts on a letter.
int signatureAlter(int letter, const Key &key)
{
    static constexpr int sharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
    const int fifths = key.fifths();
    for (int i = 0; i < std::abs(fifths); ++i)
        if (sharpOrder[fifths > 0 ? i : 6 - i] == letter)
            return fifths > 0 ? 1 : -1;
    return 0;
}

// The key's own side for a tie: its signature, and in a key without one the flat side except on the
// raised fourth (the leading tone of the dominant).
bool tieGoesToFlats(int rootPc, const Key &key)
{
    if (key.fifths() != 0)
        return usesFlats(key);
    return ((rootPc - key.tonic) % 12 + 12) % 12 != 6;
}

} // namespace

std::string NoteSpelling::name() const
{
    std::string s(1, letterName[letter]);
    for (int i = 0; i < std::abs(alter); ++i)
        s += alter > 0 ? '#' : 'b';
    return s;
}

int NoteSpelling::tpc() const
{
    return letterTpc[letter] + 7 * alter;
}

NoteSpelling spellPitch(int pc, const Key &key)
{
    pc = ((pc % 12) + 12) % 12;
    for (int l = 0; l < 7; ++l)
        if (letterPitch[l] == pc)
            return {l, 0};
    // A black key's letters: the one below takes a sharp, the one above a flat.
    const std::vector<int> letters = rootLetters(pc);
    return spelledAs(usesFlats(key) ? letters.back() : letters.front(), pc);
}

SpelledChord spellChord(const BeatChord &chord, const Key &key, const Models &models)
{
    const int root = ((chord.root % 12) + 12) % 12;
    std::array<bool, 12> tones{};
    if (chord.quality >= 0)
        for (int p = 0; p < 12; ++p)
            tones[static_cast<std::size_t>(p)] = models.qualities[static_cast<std::size_t>(chord.quality)]
                                                     .weights[static_cast<std::size_t>(p)] > 0;
    tones[0] = true;
    const std::array<int, 12> steps = letterSteps(tones);
    const int bassInterval = chord.bass >= 0 ? ((chord.bass - root) % 12 + 12) % 12 : -1;
    if (bassInterval >= 0)
        tones[static_cast<std::size_t>(bassInterval)] = true;

    // The fewest accidentals over the chord's own tones, counted both in their names and as written against
    // the key signature (so G#7 in E, E#dim in F#), and a double sharp or flat only where nothing else will
    // do.
    SpelledChord best;
    int bestCost = std::numeric_limits<int>::max();
    bool bestOnKeysSide = false;
    for (int letter : rootLetters(root)) {
        int cost = 0;
        for (int p = 0; p < 12; ++p)
            if (tones[static_cast<std::size_t>(p)]) {
                const NoteSpelling tone = spelledAs(letter + steps[static_cast<std::size_t>(p)], root + p);
                // A white key written with an accidental (Cb, E#) is the hardest to read: it counts twice.
                const int sounding = ((letterPitch[tone.letter] + tone.alter) % 12 + 12) % 12;
                const bool white = tone.alter != 0 && std::count(letterPitch, letterPitch + 7, sounding) > 0;
                cost += std::abs(tone.alter) > 1 ? 100 : std::abs(tone.alter) + (white ? 1 : 0);
                cost += tone.alter != signatureAlter(tone.letter, key) ? 1 : 0;
            }
        const NoteSpelling spelled = spelledAs(letter, root);
        const bool keysSide = spelled.alter == 0 || (spelled.alter < 0) == tieGoesToFlats(root, key);
        // Between equals a plain letter, then the key's side.
        const int plainer = std::abs(spelled.alter) - std::abs(best.root.alter);
        if (cost < bestCost ||
            (cost == bestCost && (plainer < 0 || (plainer == 0 && keysSide && !bestOnKeysSide)))) {
            bestCost = cost;
            bestOnKeysSide = keysSide;
            best.root = spelled;
            best.bass.reset();
            if (bassInterval >= 0)
                best.bass = spelledAs(letter + steps[static_cast<std::size_t>(bassInterval)], chord.bass);
        }
    }
    return best;
}

std::string pitchName(int pc, const Key &key)
{
    return spellPitch(pc, key).name();
}

int tonalPitchClass(int pc, const Key &key)
{
    return spellPitch(pc, key).tpc();
}

std::string chordSymbol(const BeatChord &chord, const Key &key, const Models &models)
{
    if (chord.quality < 0)
        return "No Chord";
    const SpelledChord spelled = spellChord(chord, key, models);
    std::string s = spelled.root.name();
    s += models.qualities[static_cast<std::size_t>(chord.quality)].suffix;
    if (spelled.bass) {
        s += '/';
        s += spelled.bass->name();
    }
    return s;
}

std::string nashvilleSymbol(const BeatChord &chord, const Key &key, const Models &models)
{
    if (chord.quality < 0)
        return "N.C.";
    // Numbers count from the tonic of the major scale (the relative major's 6 for a minor key's tonic).
    int home = key.minor ? (key.tonic + 3) % 12 : key.tonic;
    static const char *degrees[12] = {"1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7"};
    auto degree = [&](int pc) { return std::string(degrees[((pc - home) % 12 + 12) % 12]); };
    std::string s = degree(chord.root);
    const std::string &suffix = models.qualities[static_cast<std::size_t>(chord.quality)].suffix;
    s += suffix;
    if (chord.bass >= 0) {
        s += '/';
        s += degree(chord.bass);
    }
    return s;
}

} // namespace brisola::engine
