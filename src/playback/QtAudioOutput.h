#pragma once

#include "playback/AudioOutput.h"
#include "playback/RealtimeThread.h"
#include "playback/RenderAhead.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace brisola {

class QtAudioSinkWorker;

// The sound card through Qt Multimedia's QAudioSink. The sink lives on a thread of its own, which
// copies what RenderAhead rendered on another into it as room appears, and renders itself only
// when that thread is late: neither waits on the main thread, a file or the pitch shifter (the
// copying waits only on the sound server's client library), and both, with the client library's
// thread that serves this sink, run at real-time priority where the system allows it. Asking for
// it holds up neither the caller nor the sound: the sound starts at once and is raised when the
// answer comes.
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
    // The first rendered sound goes to the device in this many writes, each of which must set the
    // client library's thread that serves this sink running, and no other: that tells it apart.
    static constexpr int kFirstWrites = 4;

private:
    double m_sampleRate = 48000;
    QThread m_thread;
    QtAudioSinkWorker *m_worker = nullptr;
    std::unique_ptr<RenderAhead> m_ahead;
    AudioGraph *m_graph = nullptr;
    std::atomic<int> m_bufferFrames{0};
    std::vector<RealtimeThread::Hold> m_raised;
};

} // namespace brisola
