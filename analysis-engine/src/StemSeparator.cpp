#include "StemSeparator.h"

#include "Stft.h"

#include <algorithm>
#include <cmath>

namespace brisola::engine {

namespace {

// Harmonic/percussive median filtering, then frequency and stereo-centre weights on the harmonic part.
// Soft masks that add up to one per bin, so the stems sum back to the mixture.
class SpectralMaskSeparator final : public StemSeparator {
public:
    explicit SpectralMaskSeparator(const StemParameters &p) : m_p(p) {}

    using StemSeparator::separate;

    // Works on 30-second pieces with a margin on each side that covers every frame and median the piece's
    // samples depend on, so the joined pieces are seamless; each piece's stems add up to the piece. Only
    // one piece and its margins are held at a time.
    void separate(AudioSource &mixture, const std::function<void(const std::vector<Stem> &)> &block,
                  const std::function<void(double)> &progress) override
    {
        const std::size_t piece = static_cast<std::size_t>(mixture.sampleRate()) * 30;
        const std::size_t margin = static_cast<std::size_t>(m_p.fftSize) * 4;
        const std::size_t channels = static_cast<std::size_t>(mixture.channels());
        std::vector<float> held; // frames [heldFrom, heldFrom + held.size() / channels) of the mixture
        std::size_t heldFrom = 0;
        bool ended = false;
        double reported = 0;
        double lastPresence = -1; // of the piece before, which this one's starts from
        for (std::size_t start = 0;; start += piece) {
            const std::size_t from = start > margin ? start - margin : 0;
            held.erase(held.begin(),
                       held.begin() + static_cast<long>(std::min(held.size(), (from - heldFrom) * channels)));
            heldFrom = from;
            const std::size_t wanted = start + piece + margin;
            while (!ended && heldFrom + held.size() / channels < wanted)
                ended = mixture.read(held, wanted - heldFrom - held.size() / channels) == 0;
            const std::size_t to = std::min(wanted, heldFrom + held.size() / channels);
            if (start >= to)
                break;
            AudioBuffer part;
            part.sampleRate = mixture.sampleRate();
            part.channels = mixture.channels();
            part.samples.assign(held.begin(), held.begin() + static_cast<long>((to - from) * channels));
            // The length is known only at the end; until then the container's figure tells the share done,
            // and where it is missing or short the share is held rather than let fall back.
            const double total =
                static_cast<double>(ended ? to : std::max({mixture.expectedFrames(), to, std::size_t(1)}));
            const double done = static_cast<double>(start) / total;
            const double share = static_cast<double>(std::min(piece, to - start)) / total;
            auto stems = separatePiece(part, start - from, lastPresence, [&](double f) {
                reported = std::clamp(done + share * f, reported, 1.0);
                progress(reported);
            });
            const std::size_t end = std::min(to, start + piece);
            for (Stem &stem : stems)
                stem.samples =
                    std::vector<float>(stem.samples.begin() + static_cast<long>((start - from) * channels),
                                       stem.samples.begin() + static_cast<long>((end - from) * channels));
            block(stems);
        }
    }

private:
    // `own` is where the piece's own samples begin after the margin; `lastPresence` the lead presence of the
    // piece before (negative for the first), replaced by this piece's.
    std::vector<Stem> separatePiece(const AudioBuffer &mix, std::size_t own, double &lastPresence,
                                    const std::function<void(double)> &progress)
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
        const double binHz = static_cast<double>(mix.sampleRate) / m_p.fftSize;
        // The tonal part of the mixture, where the pitches of the lead line and the bass are looked for.
        for (std::size_t i = 0; i < magnitude.size(); ++i) {
            double hq = std::pow(harmonic[i], m_p.maskPower), pq = std::pow(percussive[i], m_p.maskPower);
            magnitude[i] *= static_cast<float>(hq + pq > 1e-30 ? hq / (hq + pq) : 0.5);
        }
        const std::vector<double> leadPitch =
            predominantPitch(magnitude, frames, bins, binHz, leadLowestHz, leadHighestHz);
        const std::vector<double> bassPitch =
            predominantPitch(magnitude, frames, bins, binHz, bassLowestHz, bassHighestHz);
        std::vector<double> bassWeight(bins), vocalBand(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            double f = static_cast<double>(k) * mix.sampleRate / m_p.fftSize;
            bassWeight[k] = 1.0 / (1.0 + std::exp((f - m_p.bassCutoffHz) / m_p.bassRolloffHz));
            double rise = 1.0 / (1.0 + std::exp(-(f - m_p.vocalLowHz) / 40.0));
            double fall = 1.0 / (1.0 + std::exp((f - m_p.vocalHighHz) / 400.0));
            vocalBand[k] = rise * fall;
        }
        // The piece's presence holds from where its own samples begin a little after; before that, the
        // previous piece's fades into it, so a stem never jumps where the pieces meet.
        const double piecePresence = presence(magnitude, frames, bins, binHz, leadPitch, vocalBand);
        const double from = lastPresence < 0 ? piecePresence : lastPresence;
        lastPresence = piecePresence;
        const double ownFrame = static_cast<double>(own) / (m_p.fftSize / 4.0);
        const double fadeFrames = presenceFadeSeconds * mix.sampleRate / (m_p.fftSize / 4.0);
        std::vector<double> leadPresence(frames);
        for (std::size_t t = 0; t < frames; ++t)
            leadPresence[t] =
                from + (piecePresence - from) *
                           std::clamp((static_cast<double>(t) - ownFrame) / fadeFrames, 0.0, 1.0);
        magnitude.clear();
        magnitude.shrink_to_fit();
        progress(0.55);

        // One stem and channel at a time, so memory holds the mixture's spectra plus one masked copy.
        const char *names[4] = {"vocals", "drums", "bass", "other"};
        auto masks = [&](std::size_t i, std::size_t k, double out[4]) {
            double h = harmonic[i], p = percussive[i];
            double hq = std::pow(h, m_p.maskPower), pq = std::pow(p, m_p.maskPower);
            double drums = hq + pq > 1e-30 ? pq / (hq + pq) : 0.5;
            double tonal = 1.0 - drums;
            const double f = static_cast<double>(k) * binHz;
            const std::size_t t = i / bins;
            // Below the crossover the tonal part is the bass; above it, up to where its overtones fade,
            // a share of the bins on the bass note's harmonics.
            double bassShare = bassWeight[k];
            if (f < bassOvertonesHz)
                bassShare +=
                    (1.0 - bassWeight[k]) * bassOvertoneShare * harmonicComb(bassPitch[t], f, binHz, 0.0);
            double bass = tonal * bassShare;
            double centre = 1.0;
            if (channels == 2) {
                auto l = spectra[0].data[i], r = spectra[1].data[i];
                double energy = std::norm(l) + std::norm(r);
                centre = energy > 1e-20 ? 2.0 * std::abs(l * std::conj(r)) / energy : 1.0;
            }
            double lead =
                leadOffHarmonic + (1.0 - leadOffHarmonic) *
                                      harmonicComb(leadPitch[t], f, leadWidthBins * binHz, leadRelativeWidth);
            double vocals = (tonal - bass) * vocalBand[k] * leadPresence[t] *
                            (1.0 - m_p.vocalCentreWeight + m_p.vocalCentreWeight * centre) * m_p.vocalShare *
                            lead;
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

    // The lead line is sung or played one note at a time, so per frame it is the pitch whose harmonics
    // carry the most tonal energy; the vocal band's bins on its harmonics go mostly to the vocals and the
    // bins between them mostly to the other instruments. The bass line is found the same way lower down.
    static constexpr double leadLowestHz = 150.0, leadHighestHz = 1400.0;
    static constexpr double leadOffHarmonic = 0.4; // share kept between the harmonics: the pitch can be wrong
    static constexpr double leadWidthBins = 3.25;  // the window's main lobe plus some pitch wobble
    static constexpr double leadRelativeWidth = 0.04;
    static constexpr double bassLowestHz = 35.0, bassHighestHz = 260.0;
    static constexpr double bassOvertonesHz = 500.0;
    static constexpr double bassOvertoneShare = 0.4;
    static constexpr int salienceHarmonics = 8;
    // Below the lower share a piece has no lead; above the upper one it surely has. Block chords stay under
    // the lower one; broken chords and a lead both reach the upper one, so they keep today's vocals stem.
    static constexpr double presenceLow = 0.35, presenceHigh = 0.45;
    static constexpr double presenceWidthBins = 1.5;
    static constexpr int presenceHarmonics = 4;
    static constexpr double presenceFadeSeconds = 1.0;
    static constexpr int presenceMedianFrames = 21;

    static std::vector<double> predominantPitch(const std::vector<float> &tonal, std::size_t frames,
                                                std::size_t bins, double binHz, double lowHz, double highHz)
    {
        std::vector<double> candidates;
        for (double f = lowHz; f <= highHz; f *= std::pow(2.0, 1.0 / 48.0))
            candidates.push_back(f);
        std::vector<double> pitch(frames, 0.0);
        for (std::size_t t = 0; t < frames; ++t) {
            const float *row = tonal.data() + t * bins;
            double best = 0;
            for (double f : candidates) {
                double salience = 0, weight = 1;
                for (int h = 1; h <= salienceHarmonics; ++h, weight *= 0.85) {
                    double position = h * f / binHz;
                    auto k = static_cast<std::size_t>(position);
                    if (k + 1 >= bins)
                        break;
                    salience += weight * std::max(row[k], row[k + 1]);
                }
                if (salience > best) {
                    best = salience;
                    pitch[t] = f;
                }
            }
        }
        return pitch;
    }

    // Whether the piece has a lead line at all. Frame by frame, the share of the vocal band's tonal energy on
    // the first harmonics of the lead pitch, smoothed over about half a second; chords and their voicings
    // spread their energy over several pitches, a voice or a solo instrument gathers it on one. A piece whose
    // most lead-like moments stay below a lead's gets a silent vocals stem instead of part of the comping.
    static double presence(const std::vector<float> &tonal, std::size_t frames, std::size_t bins,
                           double binHz, const std::vector<double> &pitch, const std::vector<double> &band)
    {
        std::vector<double> share(frames, 0.0);
        for (std::size_t t = 0; t < frames; ++t) {
            if (pitch[t] <= 0)
                continue;
            const float *row = tonal.data() + t * bins;
            double on = 0, all = 0;
            for (std::size_t k = 1; k < bins; ++k) {
                if (band[k] < 0.05)
                    continue;
                const double f = static_cast<double>(k) * binHz;
                const double e = band[k] * static_cast<double>(row[k]) * row[k];
                all += e;
                if (f < (presenceHarmonics + 0.5) * pitch[t])
                    on += e * harmonicComb(pitch[t], f, presenceWidthBins * binHz, 0.0);
            }
            share[t] = all > 1e-12 ? on / all : 0.0;
        }
        std::vector<double> smooth(frames, 0.0), window;
        const long half = presenceMedianFrames / 2;
        for (std::size_t t = 0; t < frames; ++t) {
            window.clear();
            for (long d = -half; d <= half; ++d) {
                long u = static_cast<long>(t) + d;
                if (u >= 0 && u < static_cast<long>(frames))
                    window.push_back(share[static_cast<std::size_t>(u)]);
            }
            auto mid = window.begin() + static_cast<long>(window.size() / 2);
            std::nth_element(window.begin(), mid, window.end());
            smooth[t] = *mid;
        }
        if (smooth.empty())
            return 0.0;
        auto high = smooth.begin() + static_cast<long>(0.9 * static_cast<double>(smooth.size() - 1));
        std::nth_element(smooth.begin(), high, smooth.end());
        return std::clamp((*high - presenceLow) / (presenceHigh - presenceLow), 0.0, 1.0);
    }

    // Near one where the frequency lies on a harmonic of the pitch, falling off over the given width, which
    // grows with the harmonic number by the relative width.
    static double harmonicComb(double pitch, double frequency, double width, double relativeWidth)
    {
        if (pitch <= 0)
            return 0.0;
        double h = std::max(1.0, std::round(frequency / pitch));
        double distance = frequency - h * pitch;
        width = std::max(width, relativeWidth * h * pitch);
        return std::exp(-0.5 * distance * distance / (width * width));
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

std::vector<Stem> StemSeparator::separate(const AudioBuffer &mixture,
                                          const std::function<void(double)> &progress)
{
    BufferSource source(mixture);
    std::vector<Stem> out;
    separate(
        source,
        [&](const std::vector<Stem> &block) {
            if (out.empty())
                out = block;
            else
                for (std::size_t s = 0; s < out.size(); ++s)
                    out[s].samples.insert(out[s].samples.end(), block[s].samples.begin(),
                                          block[s].samples.end());
        },
        progress);
    return out;
}

std::unique_ptr<StemSeparator> makeSpectralMaskSeparator(const StemParameters &parameters)
{
    return std::make_unique<SpectralMaskSeparator>(parameters);
}

} // namespace brisola::engine
