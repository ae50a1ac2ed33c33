#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace brisola::engine {

// Magnitude spectrogram, one row of size/2+1 bins per frame; frame t is centred on sample t*hop.
struct Spectrogram {
    int size = 0;
    int hop = 0;
    int sampleRate = 0;
    std::size_t frames = 0;
    std::size_t bins = 0;
    std::vector<float> magnitude; // frames x bins

    const float *frame(std::size_t t) const { return magnitude.data() + t * bins; }
    double frameTime(std::size_t t) const { return static_cast<double>(t) * hop / sampleRate; }
    double binFrequency(std::size_t k) const { return static_cast<double>(k) * sampleRate / size; }
};

Spectrogram magnitudeSpectrogram(const std::vector<float> &signal, int sampleRate, int size, int hop);

// The rows of magnitudeSpectrogram computed one at a time, for songs whose spectrogram is too large to hold.
class MagnitudeFrames {
public:
    MagnitudeFrames(const std::vector<float> &signal, int size, int hop);
    ~MagnitudeFrames();
    MagnitudeFrames(const MagnitudeFrames &) = delete;
    MagnitudeFrames &operator=(const MagnitudeFrames &) = delete;

    std::size_t frames() const { return m_frames; }
    std::size_t bins() const { return m_row.size(); }
    // Frame t's magnitudes, valid until the next call.
    const float *row(std::size_t t);

private:
    struct Plan;
    const std::vector<float> &m_signal;
    int m_size;
    int m_hop;
    std::size_t m_frames;
    std::unique_ptr<Plan> m_plan;
    std::vector<float> m_window;
    std::vector<float> m_row;
};

// Complex short-time transform and its exact overlap-add inverse (periodic Hann, hop = size/4).
struct ComplexStft {
    int size = 0;
    int hop = 0;
    std::size_t frames = 0;
    std::size_t bins = 0;
    std::size_t length = 0;                // samples of the analysed signal
    std::vector<std::complex<float>> data; // frames x bins
};

ComplexStft forwardStft(const std::vector<float> &signal, int size);
std::vector<float> inverseStft(const ComplexStft &stft);

} // namespace brisola::engine
