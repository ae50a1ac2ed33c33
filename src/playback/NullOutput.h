#pragma once

#include "playback/AudioOutput.h"

#include <atomic>
#include <thread>

namespace brisola {

// A silent output whose thread renders the graph in real time, for running the app headless:
// positions advance and completions arrive as with a sound card.
class NullOutput : public AudioOutput {
public:
    explicit NullOutput(double sampleRate = 48000) : m_sampleRate(sampleRate) {}
    ~NullOutput() override;

    double sampleRate() const override { return m_sampleRate; }
    void start(AudioGraph &graph) override;
    void stop() override;
    bool isRunning() const override { return m_thread.joinable(); }
    double presentationLatency() const override;

private:
    static constexpr int kQuantum = 512;
    double m_sampleRate;
    AudioGraph *m_graph = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace brisola
