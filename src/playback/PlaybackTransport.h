#pragma once

#include "playback/AudioBuffer.h"
#include "playback/AudioGraph.h"
#include "playback/AudioOutput.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisola {

// What both players share under their own rules: the output and graph, the playback generation
// that tells a current completion from a stale one, starting the output, stopping, pausing and
// seeking, the 30 Hz position timer, the played and position state, and the click sounds.
// The owning player supplies its players, its position reading and how a start failure shows.
class PlaybackTransport {
public:
    struct Hooks {
        std::function<std::vector<PlayerNode *>()> players; // every player a stop must silence
        std::function<void()> updatePosition;               // reads the render clock: timer and pause
        std::function<void(const QString &)> startFailed;   // the output did not start
        // The output stopped by itself while playing (the sound server went away).
        std::function<void(const QString &)> outputLost;
        // A later start succeeded: the text of the failure it follows, which no longer holds.
        std::function<void(const QString &)> startRecovered;
        std::function<void()> isPlayingChanged;
        std::function<void()> currentTimeChanged;
    };
    struct Clicks {
        AudioBufferPtr normal;
        AudioBufferPtr accented;
        double sampleRate = 44100;
    };

    PlaybackTransport(std::unique_ptr<AudioOutput> output, Hooks hooks);
    ~PlaybackTransport();
    PlaybackTransport(const PlaybackTransport &) = delete;
    PlaybackTransport &operator=(const PlaybackTransport &) = delete;

    AudioGraph &graph() { return m_graph; }
    AudioOutput &output() { return *m_output; }

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    bool hasTimer() const { return m_timer.isActive(); }
    uint64_t generation() const { return m_generation; }

    // A new start: a new generation, the players stopped, the output running or starting. None
    // when the output failed to start at once (startFailed has been told; nothing plays, and the
    // next start tries again).
    std::optional<uint64_t> beginStart();
    // The start is scheduled and its players play: playing, position timer running, also while the
    // output is still starting (the position then stays until it has started). An output that
    // fails instead tells startFailed and stops the players. The first start that succeeds after a
    // failure tells startRecovered.
    void started();
    // Playing, but the output has not started yet.
    bool isWaitingForOutput() const { return m_waitingForOutput; }
    // A completion for this start: runs `then` on the main thread only while the owner lives and
    // no later start or stop has happened (held until the output has started, when it is waited for).
    std::function<void()> completion(QObject *owner, uint64_t generation, std::function<void()> then);

    // A new generation, the players stopped, not playing, no timer; the position stays.
    void halt();
    // The position as last heard is kept.
    void pause();
    void stop(bool resetPosition);
    // Clamped to 0...duration; `play` is called when it was playing. NaN changes nothing.
    void seek(double seconds, double duration, const std::function<void()> &play);
    // The played stretch ended by itself: position `at`, not playing, no timer.
    void finish(double at);

    // The metronome's two sounds in the graph's format.
    Clicks makeClicks() const;

private:
    void setPlaying(bool playing);
    void recovered();
    void outputStarted();
    void outputFailed(const QString &text);

    std::unique_ptr<AudioOutput> m_output;
    AudioGraph m_graph;
    Hooks m_hooks;
    QTimer m_timer;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    uint64_t m_generation = 0;
    QString m_failedStart; // the last start failure's text, until a start succeeds
    bool m_waitingForOutput = false;
    std::function<void()> m_heldCompletion; // arrived while the output was starting
};

} // namespace brisola
