#include "StemSeparator.h"
#include "Models.h"
#include "SongSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

using namespace brisola::engine;
namespace synth = brisola::engine::synth;

namespace {

// Hands the mixture on in small uneven blocks, as a decoder does.
class TricklingSource final : public AudioSource {
public:
    explicit TricklingSource(const AudioBuffer &buffer) : m_inner(buffer) {}
    int sampleRate() const override { return m_inner.sampleRate(); }
    int channels() const override { return m_inner.channels(); }
    std::size_t expectedFrames() const override { return 0; } // a container that does not say
    std::size_t read(std::vector<float> &out, std::size_t maxFrames) override
    {
        return m_inner.read(out, std::min<std::size_t>(maxFrames, 997));
    }

private:
    BufferSource m_inner;
};

// Largest step of the second difference, where a click stands out against a smooth tone.
double roughness(const std::vector<float> &interleaved, int channel, std::size_t from, std::size_t to)
{
    double worst = 0;
    for (std::size_t n = from + 1; n + 1 < to; ++n) {
        auto at = [&](std::size_t i) { return double(interleaved[2 * i + std::size_t(channel)]); };
        worst = std::max(worst, std::abs(at(n + 1) - 2 * at(n) + at(n - 1)));
    }
    return worst;
}

} // namespace

TEST(Stems, joinsThePiecesOfALongSongWithoutASeam)
{
    constexpr int rate = 22050;
    constexpr double seconds = 65; // three pieces: seams at 30 s and 60 s
    AudioBuffer mix;
    mix.sampleRate = rate;
    mix.channels = 2;
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        const double lead = 0.25 * std::sin(2 * std::numbers::pi * 440.0 * t);
        const double bass = 0.3 * std::sin(2 * std::numbers::pi * 82.4 * t);
        mix.samples.push_back(float(lead + bass));
        mix.samples.push_back(float(0.8 * lead + bass));
    }
    auto separator = makeSpectralMaskSeparator(Models::load(BZ_MODELS_DIR).stems);
    const std::vector<Stem> whole = separator->separate(mix, [](double) {});
    ASSERT_EQ(whole.size(), 4u);

    // Streamed from a source that trickles: the same stems, block after block, and progress that only grows.
    TricklingSource source(mix);
    std::vector<Stem> streamed;
    double last = 0;
    bool steady = true;
    separator->separate(
        source,
        [&](const std::vector<Stem> &block) {
            if (streamed.empty())
                streamed.resize(block.size());
            for (std::size_t s = 0; s < block.size(); ++s) {
                streamed[s].name = block[s].name;
                streamed[s].samples.insert(streamed[s].samples.end(), block[s].samples.begin(),
                                           block[s].samples.end());
            }
        },
        [&](double f) {
            steady = steady && f >= last && f <= 1.0;
            last = f;
        });
    EXPECT_TRUE(steady);
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t s = 0; s < whole.size(); ++s) {
        SCOPED_TRACE(whole[s].name);
        EXPECT_EQ(streamed[s].name, whole[s].name);
        ASSERT_EQ(streamed[s].samples.size(), mix.samples.size());
        EXPECT_EQ(streamed[s].samples, whole[s].samples);
    }

    // The stems add up to the mixture, and no stem jumps where one piece hands over to the next.
    double error = 0;
    for (std::size_t i = 0; i < mix.samples.size(); ++i) {
        double sum = 0;
        for (const Stem &stem : whole)
            sum += stem.samples[i];
        error = std::max(error, std::abs(sum - mix.samples[i]));
    }
    EXPECT_LT(error, 1e-4);
    for (const std::size_t seam : {std::size_t(30 * rate), std::size_t(60 * rate)})
        for (const Stem &stem : whole)
            for (int c = 0; c < 2; ++c) {
                const double around = roughness(stem.samples, c, seam - rate / 5, seam - 8) +
                                      roughness(stem.samples, c, seam + 8, seam + rate / 5);
                const double at = roughness(stem.samples, c, seam - 8, seam + 8);
                // A stem that is all but silent (the drums of two tones) only has rounding noise.
                EXPECT_LE(at, around + 1e-5)
                    << stem.name << " channel " << c << " at " << seam / rate << " s";
            }
}

// A song of chords, bass and drums leaves the vocals stem near silent; the same song with a tune on top
// gives the tune to it.
TEST(Stems, leavesTheVocalsSilentInASongWithoutAVoice)
{
    auto separate = [](bool lead) {
        synth::SongSpec spec;
        spec.bpm = 100;
        spec.bars = 10;
        spec.lead = lead;
        spec.progression = {{0, "maj"}, {9, "min7"}, {5, "maj7"}, {7, "7"}};
        synth::Song song = synth::synthesise(spec);
        AudioBuffer mix;
        mix.sampleRate = song.sampleRate;
        mix.channels = 2;
        mix.samples = song.interleaved();
        auto stems =
            makeSpectralMaskSeparator(Models::load(BZ_MODELS_DIR).stems)->separate(mix, [](double) {});
        auto vocals =
            std::find_if(stems.begin(), stems.end(), [](const Stem &s) { return s.name == "vocals"; });
        return std::make_tuple(song, mix, vocals->samples);
    };
    auto level = [](const std::vector<float> &interleaved) {
        double sum = 0;
        for (float x : interleaved)
            sum += double(x) * x;
        return 10 * std::log10(sum / double(interleaved.size()) + 1e-30);
    };

    const auto [band, bandMix, silent] = separate(false);
    EXPECT_LT(level(silent), level(bandMix.samples) - 40);

    const auto [song, mix, vocals] = separate(true);
    double signal = 0, error = 0;
    for (std::size_t n = 0; n < song.stems[0].size(); ++n) {
        const double e = 0.5 * (vocals[2 * n] + vocals[2 * n + 1]);
        signal += double(song.stems[0][n]) * song.stems[0][n];
        error += (song.stems[0][n] - e) * (song.stems[0][n] - e);
    }
    EXPECT_GT(10 * std::log10(signal / error), 3.0);
}
