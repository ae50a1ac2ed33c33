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
    bool isRunning() const override { return m_graph != nullptr && !m_starting; }
    bool isStarting() const override { return m_starting; }
    double presentationLatency() const override { return m_latency; }

    // Interleaved stereo; silence while stopped. While starting it renders as a real output renders
    // ahead of its device. Completions are posted to the event loop.
    std::vector<float> render(int frames);
    void render(float *out, int frames);

    // Test hooks: the next start fails with this text (empty: succeeds); a reported latency.
    void failNextStart(const QString &message) { m_failure = message; }
    void setPresentationLatency(double seconds) { m_latency = seconds; }
    // Test hooks for an output that answers later, as a sound server does: the next start waits
    // until answerStart() or failStart(); lose() ends a running output as a server that went away.
    void holdNextStart() { m_holdNext = true; }
    void answerStart();
    void failStart(const QString &message);
    void lose(const QString &message);

private:
    double m_sampleRate;
    double m_latency = 0;
    AudioGraph *m_graph = nullptr;
    QString m_failure;
    bool m_holdNext = false;
    bool m_starting = false;
    std::shared_ptr<bool> m_deliveryPosted = std::make_shared<bool>(false);
};

} // namespace brisola
