#pragma once

#include "playback/AudioOutput.h"
#include "playback/RenderAhead.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

namespace brisola {

class QtAudioSinkWorker;

// The sound card through Qt Multimedia's QAudioSink. The sink lives on a thread of its own, which
// copies what RenderAhead rendered on another into it as room appears, and renders itself only
// when that thread is late: neither waits on the main thread, a file or the pitch shifter (the
// copying waits only on the sound server's client library), and both run at real-time priority
// where the system allows it.
class QtAudioOutput : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;

    double sampleRate() const override { return m_sampleRate; }
    // Throws "No audio output device is available." when the system has no output device.
    void start(AudioGraph &graph) override;
    void stop() override;
    bool isRunning() const override { return m_worker != nullptr; }
    double presentationLatency() const override;

    static QString noDeviceText();

    // The device's buffer asked of the sound server (which grants somewhat less) and what is
    // rendered ahead of it: a stall of either side shorter than what follows it is not heard, and a
    // change (a key, a mute) is heard after both, in well under 150 ms.
    static constexpr double kDeviceBufferSeconds = 0.15;
    static constexpr double kRenderAheadSeconds = 0.025;
    // How often the device's buffer is topped up.
    static constexpr std::chrono::milliseconds kFeedInterval{5};

private:
    double m_sampleRate = 48000;
    QThread m_thread;
    QtAudioSinkWorker *m_worker = nullptr;
    std::unique_ptr<RenderAhead> m_ahead;
    AudioGraph *m_graph = nullptr;
    std::atomic<int> m_bufferFrames{0};
};

} // namespace brisola
