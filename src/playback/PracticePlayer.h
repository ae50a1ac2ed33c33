#pragma once

#include "playback/PracticePlaybackPlanner.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace brisola {

// A closed range of seconds.
struct TimeRange {
    Q_GADGET
    Q_PROPERTY(double lower MEMBER lower)
    Q_PROPERTY(double upper MEMBER upper)
public:
    double lower = 0;
    double upper = 0;
    bool operator==(const TimeRange &) const = default;
};

// The practice player as the chart editor and the score reader drive it and as their screens bind
// it: transport, position, the click switch, the pitch and the last failure. Main thread only.
class PracticePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool clickEnabled READ clickEnabled WRITE setClickEnabled NOTIFY clickEnabledChanged)
    Q_PROPERTY(float pitch READ pitch WRITE setPitch NOTIFY pitchChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using QObject::QObject;

    // From Play until pause, stop, the end or a failed start; a start the sound output is still
    // being asked for counts.
    virtual bool isPlaying() const = 0;
    // True while a loaded file is still being decoded; play() waits for it.
    virtual bool isLoading() const { return false; }
    // Seconds on the audio's own timeline.
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool clickEnabled() const = 0;
    // Semitones as assigned; the player clamps what it applies.
    virtual float pitch() const = 0;
    // The last start or no-audio failure; null: none.
    virtual QString errorMessage() const = 0;

    // Stops with the position reset, opens the audio file and takes the beats and count-in times.
    // Throws AudioError when the file cannot be opened; then the previous audio stays loaded.
    virtual void load(const QString &path, const std::vector<PracticeBeat> &beats,
                      const std::vector<double> &preRollBeatTimes) = 0;
    Q_INVOKABLE virtual void play() = 0;
    Q_INVOKABLE virtual void pause() = 0;
    Q_INVOKABLE virtual void stop(bool resetPosition) = 0;
    Q_INVOKABLE virtual void seek(double seconds) = 0;
    // None clears the loop; a changed loop restarts playback when playing, the same one does not.
    virtual void setLoop(std::optional<TimeRange> range) = 0;
    // Replaces the click plan's input; when it changed, playback restarts when playing so that the
    // click follows.
    virtual void updateBeats(const std::vector<PracticeBeat> &beats,
                             const std::vector<double> &preRollBeatTimes) = 0;
    virtual void setClickEnabled(bool enabled) = 0;
    virtual void setPitch(float semitones) = 0;

signals:
    void isPlayingChanged();
    void isLoadingChanged();
    void currentTimeChanged();
    void durationChanged();
    void clickEnabledChanged();
    void pitchChanged();
    void errorMessageChanged();
};

} // namespace brisola

Q_DECLARE_METATYPE(brisola::TimeRange)
