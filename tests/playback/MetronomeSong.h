#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// A song whose beats are known exactly, for hearing whether the metronome keeps to them: its tempo
// changes (steady, speeding up, slow, fast), and every beat is a short high tick in the right
// channel only, so that a click mixed into both channels is told from the song by subtraction.
namespace brisola::test::MetronomeSong {

constexpr double kTickFrequency = 2600; // apart from both click sounds
constexpr double kTickSeconds = 0.02;
constexpr float kTickAmplitude = 0.5f;

// The tempo at `t` seconds, in beats per minute.
inline double tempoAt(double t)
{
    if (t < 50)
        return 100;
    if (t < 100)
        return 100 + 36 * (t - 50) / 50; // speeding up to 136
    if (t < 140)
        return 71;
    return 152;
}

// Every beat from a first one off the frame grid to `seconds` less a bar's room.
inline std::vector<double> beatTimes(double seconds)
{
    std::vector<double> beats;
    for (double t = 0.5127; t < seconds - 2; t += 60 / tempoAt(t))
        beats.push_back(t);
    return beats;
}

// Interleaved stereo at `rate`: a decaying tick at every beat in the right channel, silence left.
inline std::vector<float> render(const std::vector<double> &beats, int rate, double seconds)
{
    std::vector<float> stereo(std::size_t(seconds * rate) * 2, 0.0f);
    const auto tickFrames = std::size_t(kTickSeconds * rate);
    for (double beat : beats) {
        // The tick starts between frames as the beat does: its phase counts from the beat itself.
        const auto first = std::size_t(std::ceil(beat * rate));
        for (std::size_t i = first; i < first + tickFrames && 2 * i + 1 < stereo.size(); ++i) {
            const double t = double(i) / rate - beat;
            const double envelope = std::pow(1 - t / kTickSeconds, 3);
            stereo[2 * i + 1] =
                float(kTickAmplitude * envelope * std::sin(2 * std::numbers::pi * kTickFrequency * t));
        }
    }
    return stereo;
}

} // namespace brisola::test::MetronomeSong
