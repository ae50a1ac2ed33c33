#pragma once

namespace brisola {

class AudioGraph;

// Where the graph's sound goes. The output owns the render thread (if any) and tells the graph
// whether something renders, so commands take effect either way.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // The rate the graph must run at (the device's preferred rate for a sound card).
    virtual double sampleRate() const = 0;
    // Throws AudioError with a readable text when the output cannot start.
    virtual void start(AudioGraph &graph) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Seconds between a frame leaving the graph and being heard.
    virtual double presentationLatency() const = 0;
};

} // namespace brisola
