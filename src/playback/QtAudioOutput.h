#pragma once

#include "playback/AudioOutput.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace brisola {

class QtAudioSinkWorker;

// The sound card through Qt Multimedia's QAudioSink in pull mode. The sink lives on a thread of
// its own: the PulseAudio back end pulls from a timer on the thread that owns the sink, so the
// main thread's work never starves the sound.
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

private:
    double m_sampleRate = 48000;
    QThread m_thread;
    QtAudioSinkWorker *m_worker = nullptr;
    AudioGraph *m_graph = nullptr;
    std::atomic<int> m_bufferFrames{0};
};

} // namespace brisola
