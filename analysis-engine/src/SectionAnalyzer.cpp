#include "SectionAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>

namespace brisola::engine {

namespace {

// Fitted on the accuracy bench's TimGM6mb renderings (novelty is scaled to a maximum of 1).
constexpr double boundaryThreshold = 0.6;
constexpr double eightBarsFit = 0.5;
constexpr double fourBarsFit = 0.0;
constexpr double otherLengthFit = -0.4;
constexpr double introLevelDrop = 1.0; // dB
constexpr double twelveBarMargin = 0.1;
constexpr double sixteenBarMargin = 0.2;
constexpr double offPhrasePenalty = 0.3;

using Vector = std::vector<double>;
using Matrix = std::vector<Vector>;

double cosineOf(const Vector &a, const Vector &b)
{
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    return (na > 1e-12 && nb > 1e-12) ? dot / std::sqrt(na * nb) : 0.0;
}

// Checkerboard novelty along the diagonal: how much more alike the bars are within the stretch before the
// bar line and within the one after than across it, scaled to a maximum of 1. Both stretches must be
// there: at the ends of the song nothing is compared.
Vector checkerboardNovelty(const Matrix &ssm, long w)
{
    const long n = static_cast<long>(ssm.size());
    Vector novelty(ssm.size(), 0.0);
    auto mean = [&](long a0, long a1, long b0, long b1) {
        double sum = 0;
        for (long a = a0; a < a1; ++a)
            for (long b = b0; b < b1; ++b)
                sum += ssm[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
        return sum / static_cast<double>((a1 - a0) * (b1 - b0));
    };
    for (long c = 4; c + 4 <= n; ++c) {
        long lo = std::max(0L, c - w), hi = std::min(n, c + w);
        double within = 0.5 * (mean(lo, c, lo, c) + mean(c, hi, c, hi));
        novelty[static_cast<std::size_t>(c)] = std::max(0.0, within - mean(lo, c, c, hi));
    }
    double peak = *std::max_element(novelty.begin(), novelty.end());
    if (peak > 1e-12)
        for (double &x : novelty)
            x /= peak;
    return novelty;
}

// The same over phrases of `length` bars, row p of `ssm` being the phrase that begins `lead` bars before bar
// p: at each bar line only the phrases wholly before it meet those wholly after it, so that the peak falls on
// the bar line where the harmony changes rather than where the phrases straddling it end.
Vector phraseNovelty(const Matrix &ssm, long w, long length, long lead)
{
    const long n = static_cast<long>(ssm.size());
    Vector novelty(ssm.size(), 0.0);
    auto at = [&](long a, long b) {
        return ssm[static_cast<std::size_t>(a + lead)][static_cast<std::size_t>(b + lead)];
    };
    auto mean = [&](long a0, long a1, long b0, long b1) {
        double sum = 0;
        for (long a = a0; a <= a1; ++a)
            for (long b = b0; b <= b1; ++b)
                sum += at(a, b);
        return sum / static_cast<double>((a1 - a0 + 1) * (b1 - b0 + 1));
    };
    const long lastStart = n - std::max(length, lead + 1); // the last phrase that lies inside the song
    for (long c = length; c <= lastStart; ++c) {
        long b0 = std::max(0L, c - w), b1 = c - length, a0 = c, a1 = std::min(lastStart, c + w - length);
        double within = 0.5 * (mean(b0, b1, b0, b1) + mean(a0, a1, a0, a1));
        novelty[static_cast<std::size_t>(c)] = std::max(0.0, within - mean(b0, b1, a0, a1));
    }
    double peak = *std::max_element(novelty.begin(), novelty.end());
    if (peak > 1e-12)
        for (double &x : novelty)
            x /= peak;
    return novelty;
}

// Repetition (structure) features: for each bar, the lags at which the music around it comes back,
// from a nearest-neighbour recurrence of phrases; sections begin where that pattern of lags changes.
Vector repetitionNovelty(const Matrix &ssm)
{
    const long n = static_cast<long>(ssm.size());
    // Phrase similarity: the bar and its neighbours (two before, one after) along the diagonal.
    Matrix phrase(ssm.size(), Vector(ssm.size(), 0.0));
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) {
            double sum = 0;
            int count = 0;
            for (long d = -2; d <= 1; ++d)
                if (i + d >= 0 && j + d >= 0 && i + d < n && j + d < n) {
                    sum += ssm[static_cast<std::size_t>(i + d)][static_cast<std::size_t>(j + d)];
                    ++count;
                }
            phrase[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = count ? sum / count : 0.0;
        }
    const std::size_t k = std::max<std::size_t>(2, ssm.size() / 8);
    std::vector<std::vector<bool>> near(ssm.size(), std::vector<bool>(ssm.size(), false));
    for (long i = 0; i < n; ++i) {
        std::vector<long> order;
        for (long j = 0; j < n; ++j)
            if (std::abs(i - j) >= 2)
                order.push_back(j);
        std::size_t take = std::min(k, order.size());
        const Vector &row = phrase[static_cast<std::size_t>(i)];
        std::partial_sort(order.begin(), order.begin() + static_cast<long>(take), order.end(),
                          [&](long a, long b) {
                              return row[static_cast<std::size_t>(a)] > row[static_cast<std::size_t>(b)];
                          });
        for (std::size_t m = 0; m < take; ++m)
            near[static_cast<std::size_t>(i)][static_cast<std::size_t>(order[m])] = true;
    }
    // Lags both ways, not wrapped: a section and its repeat see each other at opposite lags.
    Matrix lag(ssm.size(), Vector(static_cast<std::size_t>(2 * n), 0.0));
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j)
            if (near[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] &&
                near[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)])
                lag[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - i + n)] = 1.0;
    // Phrases wholly before and wholly after the bar line are compared.
    Vector novelty(ssm.size(), 0.0);
    auto row = [&](long i) { return &lag[static_cast<std::size_t>(std::clamp(i, 0L, n - 1))]; };
    for (long c = 1; c < n; ++c) {
        double d = 0;
        for (std::size_t l = 0; l < static_cast<std::size_t>(2 * n); ++l) {
            double after = 0.5 * ((*row(c + 2))[l] + (*row(c + 3))[l]);
            double before = 0.5 * ((*row(c - 3))[l] + (*row(c - 2))[l]);
            d += (after - before) * (after - before);
        }
        novelty[static_cast<std::size_t>(c)] = std::sqrt(d);
    }
    double peak = *std::max_element(novelty.begin(), novelty.end());
    if (peak > 1e-12)
        for (double &x : novelty)
            x /= peak;
    return novelty;
}

} // namespace

std::vector<Section> analyseSections(const Features &features, const BeatGrid &grid)
{
    if (!grid.found || grid.beats.size() < 8)
        return {{0.0, "A"}};
    const BeatFeatures bf = beatSynchronous(features, grid.beats);
    const std::size_t meter = static_cast<std::size_t>(std::max(1, grid.beatsPerBar));
    // The unit of analysis is a bar, or half a bar of six: a long bar is too coarse for short sections
    // (and a quick 3/4 is easily heard as 6/8).
    const std::size_t unit = meter == 6 ? 3 : meter;

    std::vector<std::size_t> barStart;
    for (std::size_t i = grid.firstDownbeat; i < grid.beats.size(); i += unit)
        barStart.push_back(i);
    const std::size_t bars = barStart.size();
    if (bars < 8)
        return {{0.0, "A"}};

    // Per bar: the chroma of each half (the order of two chords in a bar matters) and the timbre.
    const std::size_t halves = unit >= 2 ? 2 : 1;
    std::vector<Vector> chroma(bars, Vector(12 * halves, 0.0));
    std::vector<Vector> timbre(bars, Vector(16, 0.0));
    std::vector<double> loudness(bars, 0.0);
    for (std::size_t b = 0; b < bars; ++b) {
        std::size_t end = std::min(grid.beats.size(), barStart[b] + unit);
        for (std::size_t i = barStart[b]; i < end; ++i) {
            std::size_t half = halves == 2 && (i - barStart[b]) * 2 >= unit ? 1 : 0;
            double sum = 0;
            for (float x : bf.chroma[i])
                sum += x;
            for (int p = 0; p < 12; ++p)
                chroma[b][half * 12 + static_cast<std::size_t>(p)] += sum > 0 ? bf.chroma[i][p] / sum : 0.0;
            for (int k = 0; k < 16; ++k)
                timbre[b][static_cast<std::size_t>(k)] += bf.timbre[i][k];
            loudness[b] += bf.levelDb[i];
        }
        for (double &x : chroma[b])
            x = std::sqrt(x) - 0.2; // compressed and centred, so that a shared tone is not a match
        loudness[b] /= static_cast<double>(end - barStart[b]);
        for (double &x : timbre[b])
            x /= static_cast<double>(end - barStart[b]);
    }
    // Texture is the broad shape of the spectrum (the first cosine coefficients of the band energies),
    // which follows the instruments rather than the notes they play.
    const std::size_t shape = 6;
    for (auto &v : timbre) {
        Vector coefficients(shape, 0.0);
        for (std::size_t c = 0; c < shape; ++c)
            for (std::size_t k = 0; k < 16; ++k)
                coefficients[c] +=
                    v[k] * std::cos(std::numbers::pi * static_cast<double>(c) * (k + 0.5) / 16.0);
        v = coefficients;
    }
    for (std::size_t k = 0; k < shape; ++k) {
        double mean = 0, sq = 0;
        for (const auto &v : timbre)
            mean += v[k];
        mean /= static_cast<double>(bars);
        for (const auto &v : timbre)
            sq += (v[k] - mean) * (v[k] - mean);
        double sd = std::sqrt(sq / static_cast<double>(bars)) + 1e-9;
        for (auto &v : timbre)
            v[k] = (v[k] - mean) / sd;
    }

    // Harmony in context: the phrase of four bars around each bar, compared with another phrase in any
    // of its rotations, so that every phrase inside a section that repeats a progression matches the others.
    const std::size_t phrase = 4;
    auto phraseSimilarity = [&](std::size_t i, std::size_t j) {
        double best = -1;
        for (std::size_t r = 0; r < phrase; ++r) {
            double dot = 0, ni = 0, nj = 0;
            for (std::size_t e = 0; e < phrase; ++e) {
                long a = static_cast<long>(i + e) - 2, b = static_cast<long>(j + (e + r) % phrase) - 2;
                a = std::clamp(a, 0L, static_cast<long>(bars) - 1);
                b = std::clamp(b, 0L, static_cast<long>(bars) - 1);
                const Vector &x = chroma[static_cast<std::size_t>(a)],
                             &y = chroma[static_cast<std::size_t>(b)];
                for (std::size_t k = 0; k < x.size(); ++k) {
                    dot += x[k] * y[k];
                    ni += x[k] * x[k];
                    nj += y[k] * y[k];
                }
            }
            best = std::max(best, ni > 1e-12 && nj > 1e-12 ? dot / std::sqrt(ni * nj) : 0.0);
        }
        return best;
    };
    Matrix harmonySsm(bars, Vector(bars, 0.0)), timbreSsm(bars, Vector(bars, 0.0)),
        barSsm(bars, Vector(bars));
    for (std::size_t i = 0; i < bars; ++i)
        for (std::size_t j = i; j < bars; ++j) {
            harmonySsm[i][j] = harmonySsm[j][i] = phraseSimilarity(i, j);
            barSsm[i][j] = barSsm[j][i] = cosineOf(chroma[i], chroma[j]);
            double d = 0;
            for (std::size_t k = 0; k < shape; ++k)
                d += std::pow(timbre[i][k] - timbre[j][k], 2);
            timbreSsm[i][j] = timbreSsm[j][i] = std::exp(-d / static_cast<double>(shape));
        }

    // Novelty over harmony (phrases), texture and repetition.
    Vector harmonyNovelty = phraseNovelty(harmonySsm, 8, static_cast<long>(phrase), 2);
    Vector textureNovelty = checkerboardNovelty(timbreSsm, 4);
    Vector repetition = repetitionNovelty(barSsm);
    // Texture and the pattern of repetitions tell sections apart as much as harmony does: a chorus may
    // share its chords with the verse.
    Vector novelty(bars, 0.0);
    for (std::size_t b = 0; b < bars; ++b)
        novelty[b] = 0.2 * harmonyNovelty[b] + 0.2 * textureNovelty[b] + 0.3 * repetition[b];

    // Boundaries by dynamic programming over the bar lines: each boundary earns its novelty less a threshold,
    // and each section its length's fitness: most sections run a multiple of 8 bars, some of 4. So
    // a song whose sections differ little still divides where its phrases of eight begin, and one clear
    // boundary sets the phase of those after it.
    const std::size_t unitsPerBar = meter == 6 ? 2 : 1;
    // A chorus of twelve bars (a blues, a tune of three phrases of four) comes back after twelve bars far
    // more than after eight or sixteen: its sections run in twelves.
    auto recurrence = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < bars; ++i)
            sum += barSsm[i][i + lag];
        return sum / static_cast<double>(bars - lag);
    };
    std::size_t phraseBars = 8;
    if (bars >= 24 * unitsPerBar &&
        recurrence(12 * unitsPerBar) >
            std::max(recurrence(8 * unitsPerBar),
                     bars > 16 * unitsPerBar ? recurrence(16 * unitsPerBar) : -1.0) +
                twelveBarMargin)
        phraseBars = 12;
    // A tune of sixteen bars that comes back whole, with no phrase repeated inside it (ii-V-Is through
    // several keys), changes harmony alike at every phrase of four: its novelty alone cannot set the phase of
    // the phrases of eight. They count from where the return after sixteen bars begins; off that grid a bar
    // line needs more novelty to be a boundary.
    const std::size_t chorus = 16 * unitsPerBar;
    if (phraseBars == 8 && bars >= 2 * chorus &&
        recurrence(chorus) > std::max({recurrence(4 * unitsPerBar), recurrence(8 * unitsPerBar),
                                       recurrence(12 * unitsPerBar)}) +
                                 sixteenBarMargin) {
        const double level = recurrence(chorus);
        std::size_t anchor = 0;
        for (std::size_t b = 0; b < chorus; b += unitsPerBar) {
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t i = b; i < b + 4 * unitsPerBar && i + chorus < bars; ++i, ++count)
                sum += barSsm[i][i + chorus];
            if (count > 0 && sum / static_cast<double>(count) >= 0.5 * level) {
                anchor = b;
                break;
            }
        }
        for (std::size_t b = anchor + 1; b < bars; ++b)
            if ((b - anchor) % (8 * unitsPerBar) != 0)
                novelty[b] -= offPhrasePenalty;
    }
    auto lengthFit = [&](std::size_t units) {
        if (units % unitsPerBar != 0 || units / unitsPerBar < 2)
            return -1e9; // sections begin on a downbeat and last two bars at least
        const std::size_t length = units / unitsPerBar;
        return length % phraseBars == 0 ? eightBarsFit : length % 4 == 0 ? fourBarsFit : otherLengthFit;
    };
    // An intro of four bars played by fewer instruments (quieter than the phrase after it) is a
    // phrase of its own: the phrases of eight count from its end, not from the song's start.
    auto meanLevel = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t b = from; b < to; ++b)
            sum += loudness[b];
        return sum / static_cast<double>(to - from);
    };
    auto firstLengthFit = [&](std::size_t units) {
        const std::size_t next = units + 8 * unitsPerBar;
        if (units % unitsPerBar == 0 && (units / unitsPerBar) % 8 == 4 && next <= bars &&
            meanLevel(0, units) + introLevelDrop <= meanLevel(units, next))
            return eightBarsFit;
        return lengthFit(units);
    };
    std::vector<double> best(bars + 1, -1e18);
    std::vector<std::size_t> from(bars + 1, 0);
    best[0] = 0;
    for (std::size_t c = 1; c < bars; ++c)
        for (std::size_t p = 0; p < c; ++p) {
            if (best[p] < -1e17)
                continue;
            double score =
                best[p] + novelty[c] - boundaryThreshold + (p == 0 ? firstLengthFit(c) : lengthFit(c - p));
            if (score > best[c]) {
                best[c] = score;
                from[c] = p;
            }
        }
    std::size_t last = 0;
    double total = best[0];
    for (std::size_t p = 1; p < bars; ++p)
        if (bars - p >= 2 * unitsPerBar && best[p] > total) {
            total = best[p];
            last = p;
        }
    std::vector<std::size_t> starts;
    for (std::size_t c = last; c > 0; c = from[c])
        starts.push_back(c);
    starts.push_back(0);
    std::reverse(starts.begin(), starts.end());

    // Sections whose phrases repeat each other's harmony share a label; phrases compared in any rotation
    // forgive a boundary found a bar early or late.
    const std::size_t count = starts.size();
    std::vector<int> label(count, -1);
    auto blockSimilarity = [&](std::size_t a, std::size_t b) {
        std::size_t aEnd = a + 1 < count ? starts[a + 1] : bars;
        std::size_t bEnd = b + 1 < count ? starts[b + 1] : bars;
        long len = static_cast<long>(std::min(aEnd - starts[a], bEnd - starts[b]));
        double best = 0;
        for (long shift = -1; shift <= 1; ++shift) {
            double sum = 0;
            int pairs = 0;
            for (long k = 1; k + 1 < len; ++k) {
                long x = static_cast<long>(starts[a]) + k, y = static_cast<long>(starts[b]) + k + shift;
                if (y < 0 || y >= static_cast<long>(bars))
                    continue;
                auto i = static_cast<std::size_t>(x), j = static_cast<std::size_t>(y);
                sum += 0.7 * harmonySsm[i][j] + 0.3 * timbreSsm[i][j];
                ++pairs;
            }
            if (pairs > 0)
                best = std::max(best, sum / pairs);
        }
        return best;
    };
    int labels = 0;
    for (std::size_t s = 0; s < count; ++s) {
        if (label[s] >= 0)
            continue;
        label[s] = labels;
        for (std::size_t t = s + 1; t < count; ++t)
            if (label[t] < 0 && blockSimilarity(s, t) > 0.7)
                label[t] = labels;
        ++labels;
    }
    std::map<int, int> occurrences;
    std::map<int, double> level;
    for (std::size_t s = 0; s < count; ++s) {
        ++occurrences[label[s]];
        std::size_t end = s + 1 < count ? starts[s + 1] : bars;
        for (std::size_t b = starts[s]; b < end; ++b)
            level[label[s]] += loudness[b] / static_cast<double>(end - starts[s]);
    }
    for (auto &[l, sum] : level)
        sum /= occurrences[l];

    std::map<int, std::string> names;
    std::vector<int> repeated;
    for (const auto &[l, n] : occurrences)
        if (n >= 2)
            repeated.push_back(l);
    if (repeated.size() == 1) {
        names[repeated[0]] = "Chorus";
    } else if (repeated.size() == 2) {
        bool firstLouder = level[repeated[0]] > level[repeated[1]];
        names[repeated[0]] = firstLouder ? "Chorus" : "Verse";
        names[repeated[1]] = firstLouder ? "Verse" : "Chorus";
    }
    std::vector<Section> out;
    int uniqueMiddle = 0;
    for (std::size_t s = 1; s + 1 < count; ++s)
        uniqueMiddle += occurrences[label[s]] == 1 ? 1 : 0;
    for (std::size_t s = 0; s < count; ++s) {
        std::string title;
        if (names.count(label[s]))
            title = names[label[s]];
        else if (occurrences[label[s]] == 1 && s == 0 && count > 1)
            title = "Intro";
        else if (occurrences[label[s]] == 1 && s + 1 == count && count > 1)
            title = "Outro";
        else if (occurrences[label[s]] == 1 && uniqueMiddle == 1)
            title = "Bridge";
        else
            title = std::string(1, static_cast<char>('A' + std::min(label[s], 25)));
        double start = s == 0 ? 0.0 : grid.beats[barStart[starts[s]]];
        out.push_back({start, title});
    }
    return out;
}

} // namespace brisola::engine
