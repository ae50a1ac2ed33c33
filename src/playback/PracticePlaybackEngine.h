#pragma once

#include "playback/AudioFile.h"
#include "playback/AudioGraph.h"
#include "playback/AudioOutput.h"
#include "playback/BackgroundLoad.h"
#include "playback/PlaybackTransport.h"
#include "playback/PracticePlaybackPlanner.h"
#include "playback/PracticePlayer.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace brisola {

// Plays the reference audio of one transcription through a pitch shifter, with a metronome click
// on the chart's beats (accented on downbeats) and its count-in beats, an optional loop and a
// position polled 30 times a second. Main thread only.
class PracticePlaybackEngine final : public PracticePlayer {
    Q_OBJECT
    Q_PROPERTY(float audioVolume READ audioVolume WRITE setAudioVolume NOTIFY audioVolumeChanged)
    Q_PROPERTY(float clickVolume READ clickVolume WRITE setClickVolume NOTIFY clickVolumeChanged)
    Q_PROPERTY(QVariant loopRange READ loopRangeValue NOTIFY loopRangeChanged)

public:
    explicit PracticePlaybackEngine(std::unique_ptr<AudioOutput> output, QObject *parent = nullptr);
    ~PracticePlaybackEngine() override;

    // A Play that waits for the decoding counts, as one that waits for the sound output does.
    bool isPlaying() const override { return m_transport.isPlaying() || m_playWhenLoaded; }
    bool isLoading() const override { return m_isLoading; }
    double currentTime() const override { return m_transport.currentTime(); }
    double duration() const override { return m_duration; }
    bool clickEnabled() const override { return m_clickEnabled; }
    float audioVolume() const { return m_audioVolume; }
    float clickVolume() const { return m_clickVolume; }
    float pitch() const override { return m_pitch; }
    QString errorMessage() const override { return m_errorMessage; } // null: none
    std::optional<TimeRange> loopRange() const { return m_loopRange; }
    QVariant loopRangeValue() const;

    // Throws AudioError when the file is not audio; then the previous audio stays loaded. A file
    // longer than kDecodeAtOnceSeconds, of unknown length, or holding more than its header states
    // is decoded on a thread of its own into a mapped temporary file: isLoading is true meanwhile,
    // play() starts once it is done, a later load() cancels it, and a refusal is its errorMessage.
    void load(const QString &path, const std::vector<PracticeBeat> &beats,
              const std::vector<double> &preRollBeatTimes) override;
    void play() override;
    void pause() override;
    void stop(bool resetPosition) override;
    void seek(double seconds) override;
    void setLoop(std::optional<TimeRange> range) override;
    void updateBeats(const std::vector<PracticeBeat> &beats,
                     const std::vector<double> &preRollBeatTimes) override;

    void setClickEnabled(bool enabled) override;
    void setAudioVolume(float volume);
    void setClickVolume(float volume);
    void setPitch(float semitones) override;

    // Reads the position from the render clock; the 30 Hz timer calls it while playing.
    void updateCurrentTime();

    // For inspection by tests and tools.
    AudioGraph &graph() { return m_transport.graph(); }
    AudioOutput &output() { return m_transport.output(); }
    PlayerNode *audioPlayer() const { return m_audioNode; }
    PlayerNode *clickPlayer() const { return m_clickNode; }
    const AudioFile *audioFile() const { return m_audioFile ? &*m_audioFile : nullptr; }
    bool hasTimer() const { return m_transport.hasTimer(); }
    double scheduledStart() const { return m_scheduledStart; }
    double scheduledEnd() const { return m_scheduledEnd; }
    double clickSampleRate() const { return m_clicks.sampleRate; }

    // Longer files are decoded on a thread of their own (about 30 ms of work for an MP3 this long),
    // into a mapped temporary file of which the render thread is kept this far ahead.
    static constexpr double kDecodeAtOnceSeconds = 15;
    static constexpr double kReadAheadSeconds = 10;

signals:
    void audioVolumeChanged();
    void clickVolumeChanged();
    void loopRangeChanged();

private:
    void adopt(AudioFile file);
    void loaded(AudioFile file);
    void loadFailed(const QString &text);
    void setLoading(bool loading);
    void setPlayWhenLoaded(bool play);
    void setDuration(double seconds);
    TimeRange effectiveRange() const;
    void restartPlayback();
    void segmentFinished();
    // everyPass: the clicks of the loop's passes after the first, timed within a pass.
    void scheduleClicks(double start, double end, bool everyPass);
    double heardPosition();
    void setCurrentTime(double seconds) { m_transport.setCurrentTime(seconds); }
    void setErrorMessage(const QString &message);

    PlaybackTransport m_transport;
    BackgroundLoad m_loader{this};
    bool m_isLoading = false;
    bool m_playWhenLoaded = false;
    PlayerNode *m_audioNode = nullptr;
    PlayerNode *m_clickNode = nullptr;

    double m_duration = 0;
    bool m_clickEnabled = true;
    float m_audioVolume = 1.0f;
    float m_clickVolume = 0.75f;
    float m_pitch = 0;
    QString m_errorMessage;
    std::optional<TimeRange> m_loopRange;

    std::optional<AudioFile> m_audioFile;
    std::vector<PracticeBeat> m_beats;
    std::vector<double> m_preRollBeatTimes;
    // The loop as scheduled: the first pass, then passes of `period` frames from `start` seconds.
    struct LoopPass {
        int64_t firstPass = 0;
        int64_t period = 0;
        double start = 0;
    };
    std::optional<LoopPass> m_loopPass;
    double m_scheduledStart = 0;
    double m_scheduledEnd = 0;
    PlaybackTransport::Clicks m_clicks;
};

} // namespace brisola
