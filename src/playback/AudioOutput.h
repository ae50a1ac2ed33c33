#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace brisola {

class AudioGraph;

// Where the graph's sound goes. The output owns the render thread (if any) and tells the graph
// whether something renders, so commands take effect either way.
class AudioOutput {
public:
    // What an output tells its owner after start() has returned, on the thread that started it: an
    // output that needs an answer from outside (a sound server) starts in the background.
    struct Events {
        std::function<void()> started;               // a start that was waiting now plays
        std::function<void(const QString &)> failed; // a waiting or running start ended; it is stopped
    };

    virtual ~AudioOutput() = default;

    void setEvents(Events events) { m_events = std::move(events); }

    // The rate the graph must run at.
    virtual double sampleRate() const = 0;
    // Never waits for anything outside the process. Throws AudioError with a readable text when
    // the output cannot start at all; otherwise it runs at once, or it is starting and tells
    // through its events how the start went.
    virtual void start(AudioGraph &graph) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isStarting() const { return false; }
    // Seconds between a frame leaving the graph and being heard.
    virtual double presentationLatency() const = 0;

protected:
    void reportStarted() const
    {
        if (m_events.started)
            m_events.started();
    }
    void reportFailed(const QString &text) const
    {
        if (m_events.failed)
            m_events.failed(text);
    }

private:
    Events m_events;
};

} // namespace brisola
