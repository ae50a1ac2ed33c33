#pragma once

#include "playback/AudioOutput.h"
#include "playback/RealtimeThread.h"
#include "playback/RenderAhead.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace brisola {

// The sound card through the sound server's own client library (PulseAudio's protocol, which
// PipeWire serves too). Everything that talks to the server runs on the thread of this output's
// client main loop and reaches the window's thread as events: start() returns at once and the
// start's outcome arrives later, a server that leaves a start unanswered for kServerPatience counts
// as none while one that keeps answering is waited for up to kStartLimit, and a start after a lost
// connection connects anew, so sound comes back when the server does. The loop's thread copies
// what RenderAhead rendered on another into the server's buffer as the server asks for it, and
// renders itself only when that thread is late; both run at real-time priority where the system
// allows it.
class PulseAudioOutput : public AudioOutput {
public:
    // How long the output waits on the server and on RealtimeKit. Only tests change them: far
    // longer, a wait on a service that never answers stands out from a slow machine.
    struct Waits {
        std::chrono::milliseconds serverPatience;
        std::chrono::milliseconds startLimit;
        std::chrono::milliseconds realtimeKitTimeout;
    };

    explicit PulseAudioOutput(double sampleRate = kSampleRate, Waits waits = kWaits);
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    double sampleRate() const override { return m_sampleRate; }
    void start(AudioGraph &graph) override;
    void stop() override;
    bool isRunning() const override { return m_state == State::Running; }
    bool isStarting() const override { return m_state == State::Starting; }
    double presentationLatency() const override;

    // No server answers where the client library looks for one.
    static QString noDeviceText();
    // A server answered but did not take the stream.
    static QString notStartedText();

    // The graph's rate is fixed before any server is asked; the server converts to its device's.
    static constexpr double kSampleRate = 48000;
    // What the server holds ahead of the listener, the device's own latency included, and what is
    // rendered ahead of that: a stall of either side shorter than what follows it is not heard, and
    // a change (a key, a mute) is heard after both, in well under 150 ms.
    static constexpr double kDeviceBufferSeconds = 0.15;
    static constexpr double kRenderAheadSeconds = 0.025;
    // The longest a start waits for the server's next answer: a server silent this long counts as none.
    static constexpr std::chrono::milliseconds kServerPatience{1000};
    // Four steps (connection, authentication, name, stream) each within the patience fit; no Play waits more.
    static constexpr std::chrono::milliseconds kStartLimit{5000};
    // How soon the server's buffer is topped up again when the rendering side had too little.
    static constexpr std::chrono::milliseconds kFeedRetry{5};
    static constexpr Waits kWaits{kServerPatience, kStartLimit, RealtimeThread::kRealtimeKitTimeout};

    // For tests and tools: the client main loop's thread (the one that writes to the server), 0
    // before the first start; what became of the raises of the threads that feed the device.
    pid_t clientThread() const;
    std::vector<RealtimeThread::Outcome> realtimeOutcomes() const;

    struct Client;

private:
    enum class State { Stopped, Starting, Running };

    // The client's answers, on the thread that made this output.
    void streamStarted(uint64_t attempt);
    void streamEnded(uint64_t attempt, const QString &text);
    void tearDown();

    const double m_sampleRate;
    const Waits m_waits;
    State m_state = State::Stopped;
    uint64_t m_attempt = 0;
    AudioGraph *m_graph = nullptr;
    std::unique_ptr<RenderAhead> m_ahead;
    std::vector<RealtimeThread::Hold> m_raised;
    QObject m_receiver; // the client's answers are posted to it
    std::unique_ptr<Client> m_client;
};

} // namespace brisola
