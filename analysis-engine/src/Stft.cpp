/*
 * Wraps single-precision FFTW plans in an RAII type guarded by one planner lock, and builds three
 * transforms on it with a periodic Hann window. MagnitudeFrames computes magnitude rows one at a
 * time from frames centred on each hop, and magnitudeSpectrogram copies every row into a single
 * array. forwardStft and inverseStft form a pair with a quarter-window hop: the inverse undoes the
 * forward's one-window lead and its window weighting, so an unchanged spectrum gives back the
 * signal.
 */
#include "Stft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace brisola::engine {

namespace {

// FFTW's planner is not thread-safe; execution with fftwf_execute_dft_* is.
std::mutex &plannerMutex()
{
    // A function-local static, so it is created on first use and shared by every Plan in the
    // process.
    static std::mutex m;
    return m;
}

struct Plan {
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    float *real = nullptr;
    fftwf_complex *spectrum = nullptr;
    // FFTW_ESTIMATE plans without running trial transforms, so the buffers need not be filled
    // first. Each Plan owns its own buffer pair, which makes it usable by only one caller at a
    // time.
    explicit Plan(int size)
    {
        std::lock_guard lock(plannerMutex());
        real = fftwf_alloc_real(static_cast<std::size_t>(size));
        spectrum = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_1d(size, spectrum, real, FFTW_ESTIMATE);
    }
    // Destroying a plan touches planner state too, so it takes the same lock as creation.
    ~Plan()
    {
        std::lock_guard lock(plannerMutex());
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(real);
        fftwf_free(spectrum);
    }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
};

// This is the periodic form, dividing by size rather than size - 1. For example, size 4 gives 0,
// 0.5, 1, 0.5.
std::vector<float> hann(int size)
{
    std::vector<float> w(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
    return w;
}

} // namespace

// Nested type derived from the anonymous-namespace Plan, inheriting its constructor, so
// MagnitudeFrames can own one by its own name.
struct MagnitudeFrames::Plan : engine::Plan {
    using engine::Plan::Plan;
};

// There is one frame per hop plus one: 1000 samples at hop 256 give 1000/256 + 1 = 4 frames, and
// an empty signal gives none.
MagnitudeFrames::MagnitudeFrames(const std::vector<float> &signal, int size, int hop)
    : m_signal(signal), m_size(size), m_hop(hop),
      m_frames(signal.empty() ? 0 : signal.size() / static_cast<std::size_t>(hop) + 1),
      m_plan(std::make_unique<Plan>(size)), m_window(hann(size)),
      m_row(static_cast<std::size_t>(size / 2 + 1))
{}

MagnitudeFrames::~MagnitudeFrames() = default;

// Frame t is centred on sample t*hop, with zeros beyond either end. The returned pointer is into
// m_row, which the next call overwrites.
const float *MagnitudeFrames::row(std::size_t t)
{
    const long half = m_size / 2;
    const long start = static_cast<long>(t) * m_hop - half;
    const long length = static_cast<long>(m_signal.size());
    for (int i = 0; i < m_size; ++i) {
        long j = start + i;
        m_plan->real[i] = (j >= 0 && j < length) ? m_signal[static_cast<std::size_t>(j)] * m_window[i] : 0.0f;
    }
    fftwf_execute_dft_r2c(m_plan->forward, m_plan->real, m_plan->spectrum);
    for (std::size_t k = 0; k < m_row.size(); ++k)
        m_row[k] = std::hypot(m_plan->spectrum[k][0], m_plan->spectrum[k][1]);
    return m_row.data();
}

Spectrogram magnitudeSpectrogram(const std::vector<float> &signal, int sampleRate, int size, int hop)
{
    Spectrogram s;
    s.size = size;
    s.hop = hop;
    s.sampleRate = sampleRate;
    s.bins = static_cast<std::size_t>(size / 2 + 1);
    s.frames = signal.empty() ? 0 : signal.size() / static_cast<std::size_t>(hop) + 1;
    s.magnitude.assign(s.frames * s.bins, 0.0f);
    // Returning here avoids building a plan for an empty signal.
    if (s.frames == 0)
        return s;
    MagnitudeFrames rows(signal, size, hop);
    for (std::size_t t = 0; t < s.frames; ++t)
        std::copy_n(rows.row(t), s.bins, s.magnitude.data() + t * s.bins);
    return s;
}

ComplexStft forwardStft(const std::vector<float> &signal, int size)
{
    ComplexStft s;
    s.size = size;
    s.hop = size / 4;
    s.bins = static_cast<std::size_t>(size / 2 + 1);
    s.length = signal.size();
    // Frames start one window before the signal so every sample is covered by four windows.
    s.frames = (signal.size() + static_cast<std::size_t>(size)) / static_cast<std::size_t>(s.hop) + 1;
    s.data.resize(s.frames * s.bins);
    Plan plan(size);
    auto window = hann(size);
    for (std::size_t t = 0; t < s.frames; ++t) {
        long start = static_cast<long>(t) * s.hop - size;
        for (int i = 0; i < size; ++i) {
            long j = start + i;
            plan.real[i] = (j >= 0 && j < static_cast<long>(signal.size())) ? signal[j] * window[i] : 0.0f;
        }
        fftwf_execute_dft_r2c(plan.forward, plan.real, plan.spectrum);
        for (std::size_t k = 0; k < s.bins; ++k)
            s.data[t * s.bins + k] = {plan.spectrum[k][0], plan.spectrum[k][1]};
    }
    return s;
}

// Each frame is inverse-transformed, divided by size because FFTW's c2r is unnormalised, windowed
// again and overlap-added. Dividing by the sum of squared windows cancels both window passes.
std::vector<float> inverseStft(const ComplexStft &s)
{
    std::vector<double> acc(s.frames * static_cast<std::size_t>(s.hop) + static_cast<std::size_t>(s.size),
                            0.0);
    std::vector<double> norm(acc.size(), 0.0);
    Plan plan(s.size);
    auto window = hann(s.size);
    for (std::size_t t = 0; t < s.frames; ++t) {
        for (std::size_t k = 0; k < s.bins; ++k) {
            plan.spectrum[k][0] = s.data[t * s.bins + k].real();
            plan.spectrum[k][1] = s.data[t * s.bins + k].imag();
        }
        fftwf_execute_dft_c2r(plan.backward, plan.spectrum, plan.real);
        std::size_t base = t * static_cast<std::size_t>(s.hop);
        for (int i = 0; i < s.size; ++i) {
            acc[base + i] += plan.real[i] / s.size * window[i];
            norm[base + i] += static_cast<double>(window[i]) * window[i];
        }
    }
    std::vector<float> out(s.length);
    for (std::size_t n = 0; n < s.length; ++n) {
        // Output sample n sits at n + size, because acc's index 0 lines up with the first frame's
        // start, one window before the signal.
        std::size_t j = n + static_cast<std::size_t>(s.size);
        out[n] = norm[j] > 1e-9 ? static_cast<float>(acc[j] / norm[j]) : 0.0f;
    }
    return out;
}

} // namespace brisola::engine
