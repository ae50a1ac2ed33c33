#include "StemSeparator.h"

#include "Spectral.h"

#include <algorithm>
#include <cmath>

namespace brisola::engine {

namespace {

// Harmonic/percussive median filtering, then frequency and stereo-centre weights on the harmonic part.
// Soft masks that add up to one per bin, so the stems sum back to the mixture.
class SpectralMaskSeparator final : public StemSeparator {
public:
    explicit SpectralMaskSeparator(const StemParameters &p) : m_p(p) {}

    // Works on 30-second pieces with a margin on each side, so memory stays small for long songs; each
    // piece's stems add up to the piece, so the joined stems add up to the whole.
    std::vector<Stem> separate(const AudioBuffer &mix, const std::function<void(double)> &progress) override
    {
        const std::size_t frames = mix.frames();
        const std::size_t piece = static_cast<std::size_t>(mix.sampleRate) * 30;
        const std::size_t margin = static_cast<std::size_t>(m_p.fftSize) * 4;
        const int channels = mix.channels;
        std::vector<Stem> out;
        for (const char *name : {"vocals", "drums", "bass", "other"})
            out.push_back({name, std::vector<float>(mix.samples.size(), 0.0f)});
        for (std::size_t start = 0; start < frames; start += piece) {
            std::size_t from = start > margin ? start - margin : 0;
            std::size_t to = std::min(frames, start + piece + margin);
            AudioBuffer part;
            part.sampleRate = mix.sampleRate;
            part.channels = channels;
            part.samples.assign(mix.samples.begin() + static_cast<long>(from * channels),
                                mix.samples.begin() + static_cast<long>(to * channels));
            const double done = static_cast<double>(start) / static_cast<double>(frames);
            const double share =
                static_cast<double>(std::min(piece, frames - start)) / static_cast<double>(frames);
            auto stems = separatePiece(part, [&](double f) { progress(done + share * f); });
            const std::size_t end = std::min(frames, start + piece);
            for (std::size_t s = 0; s < out.size(); ++s)
                std::copy(stems[s].samples.begin() + static_cast<long>((start - from) * channels),
                          stems[s].samples.begin() + static_cast<long>((end - from) * channels),
                          out[s].samples.begin() + static_cast<long>(start * channels));
        }
        return out;
    }

private:
    std::vector<Stem> separatePiece(const AudioBuffer &mix, const std::function<void(double)> &progress)
    {
        const int channels = mix.channels;
        std::vector<ComplexStft> spectra;
        for (int c = 0; c < channels; ++c)
            spectra.push_back(forwardStft(mix.channel(c), m_p.fftSize));
        progress(0.2);
        const std::size_t frames = spectra[0].frames, bins = spectra[0].bins;
        std::vector<float> magnitude(frames * bins, 0.0f);
        for (std::size_t i = 0; i < magnitude.size(); ++i) {
            float sum = 0;
            for (const auto &s : spectra)
                sum += std::norm(s.data[i]);
            magnitude[i] = std::sqrt(sum);
        }
        std::vector<float> harmonic = medianAlongTime(magnitude, frames, bins, m_p.harmonicMedianFrames);
        progress(0.4);
        std::vector<float> percussive =
            medianAlongFrequency(magnitude, frames, bins, m_p.percussiveMedianBins);
        magnitude.clear();
        magnitude.shrink_to_fit();
        progress(0.55);

        std::vector<double> bassWeight(bins), vocalBand(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            double f = static_cast<double>(k) * mix.sampleRate / m_p.fftSize;
            bassWeight[k] = 1.0 / (1.0 + std::exp((f - m_p.bassCutoffHz) / m_p.bassRolloffHz));
            double rise = 1.0 / (1.0 + std::exp(-(f - m_p.vocalLowHz) / 40.0));
            double fall = 1.0 / (1.0 + std::exp((f - m_p.vocalHighHz) / 400.0));
            vocalBand[k] = rise * fall;
        }

        // One stem and channel at a time, so memory holds the mixture's spectra plus one masked copy.
        const char *names[4] = {"vocals", "drums", "bass", "other"};
        auto masks = [&](std::size_t i, std::size_t k, double out[4]) {
            double h = harmonic[i], p = percussive[i];
            double hq = std::pow(h, m_p.maskPower), pq = std::pow(p, m_p.maskPower);
            double drums = hq + pq > 1e-30 ? pq / (hq + pq) : 0.5;
            double tonal = 1.0 - drums;
            double bass = tonal * bassWeight[k];
            double centre = 1.0;
            if (channels == 2) {
                auto l = spectra[0].data[i], r = spectra[1].data[i];
                double energy = std::norm(l) + std::norm(r);
                centre = energy > 1e-20 ? 2.0 * std::abs(l * std::conj(r)) / energy : 1.0;
            }
            double vocals = (tonal - bass) * vocalBand[k] *
                            (1.0 - m_p.vocalCentreWeight + m_p.vocalCentreWeight * centre) * m_p.vocalShare;
            out[0] = vocals;
            out[1] = drums;
            out[2] = bass;
            out[3] = 1.0 - drums - bass - vocals;
        };
        std::vector<Stem> out;
        for (int s = 0; s < 4; ++s) {
            Stem stem{names[s], std::vector<float>(mix.samples.size())};
            for (int c = 0; c < channels; ++c) {
                ComplexStft masked = spectra[static_cast<std::size_t>(c)];
                for (std::size_t t = 0; t < frames; ++t)
                    for (std::size_t k = 0; k < bins; ++k) {
                        std::size_t i = t * bins + k;
                        double m[4];
                        masks(i, k, m);
                        masked.data[i] *= static_cast<float>(m[s]);
                    }
                auto signal = inverseStft(masked);
                for (std::size_t n = 0; n < signal.size(); ++n)
                    stem.samples[n * channels + c] = signal[n];
            }
            out.push_back(std::move(stem));
            progress(0.55 + 0.1 * (s + 1));
        }
        return out;
    }

    static std::vector<float> medianAlongTime(const std::vector<float> &m, std::size_t frames,
                                              std::size_t bins, int length)
    {
        std::vector<float> out(m.size());
        const long half = length / 2;
        std::vector<float> window;
        for (std::size_t k = 0; k < bins; ++k)
            for (std::size_t t = 0; t < frames; ++t) {
                window.clear();
                for (long d = -half; d <= half; ++d) {
                    long u = static_cast<long>(t) + d;
                    if (u >= 0 && u < static_cast<long>(frames))
                        window.push_back(m[static_cast<std::size_t>(u) * bins + k]);
                }
                auto mid = window.begin() + static_cast<long>(window.size() / 2);
                std::nth_element(window.begin(), mid, window.end());
                out[t * bins + k] = *mid;
            }
        return out;
    }

    static std::vector<float> medianAlongFrequency(const std::vector<float> &m, std::size_t frames,
                                                   std::size_t bins, int length)
    {
        std::vector<float> out(m.size());
        const long half = length / 2;
        std::vector<float> window;
        for (std::size_t t = 0; t < frames; ++t)
            for (std::size_t k = 0; k < bins; ++k) {
                window.clear();
                for (long d = -half; d <= half; ++d) {
                    long u = static_cast<long>(k) + d;
                    if (u >= 0 && u < static_cast<long>(bins))
                        window.push_back(m[t * bins + static_cast<std::size_t>(u)]);
                }
                auto mid = window.begin() + static_cast<long>(window.size() / 2);
                std::nth_element(window.begin(), mid, window.end());
                out[t * bins + k] = *mid;
            }
        return out;
    }

    StemParameters m_p;
};

} // namespace

std::unique_ptr<StemSeparator> makeSpectralMaskSeparator(const StemParameters &parameters)
{
    return std::make_unique<SpectralMaskSeparator>(parameters);
}

} // namespace brisola::engine
