#include "SectionAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace brisola::engine {

namespace {

using Vector = std::vector<double>;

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

    // One feature vector per unit: normalised chroma and standardised timbre, plus loudness.
    std::vector<std::size_t> barStart;
    for (std::size_t i = grid.firstDownbeat; i < grid.beats.size(); i += unit)
        barStart.push_back(i);
    const std::size_t bars = barStart.size();
    if (bars < 8)
        return {{0.0, "A"}};
    std::vector<Vector> barFeatures(bars, Vector(12 + 16, 0.0));
    std::vector<double> loudness(bars, 0.0);
    for (std::size_t b = 0; b < bars; ++b) {
        std::size_t end = std::min(grid.beats.size(), barStart[b] + unit);
        for (std::size_t i = barStart[b]; i < end; ++i) {
            double sum = 0;
            for (float x : bf.chroma[i])
                sum += std::log1p(10.0 * x);
            for (int p = 0; p < 12; ++p)
                barFeatures[b][static_cast<std::size_t>(p)] +=
                    sum > 0 ? std::log1p(10.0 * bf.chroma[i][p]) / sum : 0.0;
            for (int k = 0; k < 16; ++k)
                barFeatures[b][static_cast<std::size_t>(12 + k)] += bf.timbre[i][k];
            loudness[b] += bf.levelDb[i];
        }
        loudness[b] /= static_cast<double>(end - barStart[b]);
    }
    for (std::size_t k = 12; k < 28; ++k) {
        double mean = 0, sq = 0;
        for (const auto &v : barFeatures)
            mean += v[k];
        mean /= static_cast<double>(bars);
        for (const auto &v : barFeatures)
            sq += (v[k] - mean) * (v[k] - mean);
        double sd = std::sqrt(sq / static_cast<double>(bars)) + 1e-9;
        for (auto &v : barFeatures)
            v[k] = (v[k] - mean) / sd * 0.25;
    }
    for (auto &v : barFeatures)
        for (std::size_t k = 0; k < 12; ++k)
            v[k] -= 1.0 / 12;

    // Harmony repeats in phrases of a few bars, so a bar is described by the phrase around it.
    const std::size_t phrase = 4;
    std::vector<Vector> phraseFeatures(bars, Vector(28, 0.0));
    for (std::size_t b = 0; b < bars; ++b) {
        // Centred on the bar line, so that a change of phrase shows where it happens.
        std::size_t from = b >= phrase / 2 ? b - phrase / 2 : 0;
        std::size_t end = std::min(bars, b + phrase / 2);
        for (std::size_t j = from; j < end; ++j)
            for (std::size_t k = 0; k < 28; ++k)
                phraseFeatures[b][k] += barFeatures[j][k] / static_cast<double>(end - from);
    }
    std::vector<Vector> ssm(bars, Vector(bars, 0.0));
    for (std::size_t i = 0; i < bars; ++i)
        for (std::size_t j = i; j < bars; ++j)
            ssm[i][j] = ssm[j][i] = cosineOf(phraseFeatures[i], phraseFeatures[j]);

    // Checkerboard kernel novelty along the diagonal.
    const long w = 4;
    std::vector<double> novelty(bars, 0.0);
    for (long c = 0; c < static_cast<long>(bars); ++c) {
        double sum = 0;
        for (long i = -w; i < w; ++i)
            for (long j = -w; j < w; ++j) {
                long a = c + i, b = c + j;
                if (a < 0 || b < 0 || a >= static_cast<long>(bars) || b >= static_cast<long>(bars))
                    continue;
                double sign = ((i < 0) == (j < 0)) ? 1.0 : -1.0;
                double taper = std::exp(-0.5 * (std::pow((i + 0.5) / w, 2) + std::pow((j + 0.5) / w, 2)));
                sum += sign * taper * ssm[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
            }
        novelty[static_cast<std::size_t>(c)] = std::max(0.0, sum);
    }
    double mean = std::accumulate(novelty.begin(), novelty.end(), 0.0) / static_cast<double>(bars);
    double sq = 0;
    for (double x : novelty)
        sq += (x - mean) * (x - mean);
    double threshold = mean + 0.5 * std::sqrt(sq / static_cast<double>(bars));

    std::vector<std::size_t> starts{0};
    const std::size_t minimum = 4;
    for (std::size_t c = minimum; c + 2 <= bars; ++c) {
        bool peak = novelty[c] > threshold;
        for (long d = -3; d <= 3 && peak; ++d) {
            long k = static_cast<long>(c) + d;
            if (d != 0 && k >= 0 && k < static_cast<long>(bars) &&
                novelty[static_cast<std::size_t>(k)] > novelty[c])
                peak = false;
        }
        // Sections begin on a downbeat: a boundary on the middle of a bar of six moves to the bar line
        // on the side where the music changes more.
        std::size_t at = c;
        if ((barStart[c] - grid.firstDownbeat) % meter != 0)
            at = (c + 1 < bars && novelty[c + 1] > novelty[c - 1]) ? c + 1 : c - 1;
        if (peak && at > starts.back() && at - starts.back() >= minimum)
            starts.push_back(at);
    }

    // Sections whose bars resemble each other share a label.
    const std::size_t count = starts.size();
    std::vector<int> label(count, -1);
    auto blockSimilarity = [&](std::size_t a, std::size_t b) {
        std::size_t aEnd = a + 1 < count ? starts[a + 1] : bars;
        std::size_t bEnd = b + 1 < count ? starts[b + 1] : bars;
        std::size_t len = std::min(aEnd - starts[a], bEnd - starts[b]);
        double sum = 0;
        for (std::size_t k = 0; k < len; ++k)
            sum += ssm[starts[a] + k][starts[b] + k];
        return len ? sum / static_cast<double>(len) : 0.0;
    };
    int labels = 0;
    for (std::size_t s = 0; s < count; ++s) {
        if (label[s] >= 0)
            continue;
        label[s] = labels;
        for (std::size_t t = s + 1; t < count; ++t)
            if (label[t] < 0 && blockSimilarity(s, t) > 0.8)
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
