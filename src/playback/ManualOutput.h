#pragma once

#include "playback/AudioOutput.h"

#include <QString>

#include <memory>
#include <vector>

namespace brisola {

// An output that renders only when asked, synchronously on the caller's thread: deterministic
// offline rendering for tests and benchmarks.
class ManualOutput : public AudioOutput {
public:
    explicit ManualOutput(double sampleRate = 48000) : m_sampleRate(sampleRate) {}
    ~ManualOutput() override;

    double sampleRate() const override { return m_sampleRate; }
    void start(AudioGraph &graph) override;
    void stop() override;
    bool isRunning() const override { return m_graph != nullptr; }
    double presentationLatency() const override { return m_latency; }

    // Interleaved stereo; silence while stopped. Completions are posted to the event loop.
    std::vector<float> render(int frames);
    void render(float *out, int frames);

    // Test hooks: the next start fails with this text (empty: succeeds); a reported latency.
    void failNextStart(const QString &message) { m_failure = message; }
    void setPresentationLatency(double seconds) { m_latency = seconds; }

private:
    double m_sampleRate;
    double m_latency = 0;
    AudioGraph *m_graph = nullptr;
    QString m_failure;
    std::shared_ptr<bool> m_deliveryPosted = std::make_shared<bool>(false);
};

} // namespace brisola
