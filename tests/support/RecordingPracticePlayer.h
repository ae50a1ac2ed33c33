/*
 * Implements PracticePlayer for tests without producing any sound. Each overridden call appends a
 * text entry to calls, in order, and keeps its arguments in a public field. Setters and transport
 * calls also update private state and emit the matching change signal. Tests read calls, beats,
 * seeks and loops afterwards, and move the position themselves through setCurrentTime.
 */
#pragma once

#include "playback/PracticePlayer.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace brisola::test {

// A practice player that only records: every call in order (as "load", "pitch 3", "seek 1.5",
// "loop none", "updateBeats"...), the beats it was given, and a position the test moves.
class RecordingPracticePlayer final : public PracticePlayer {
public:
    QStringList calls;
    QString loadedPath;
    std::vector<PracticeBeat> beats;
    std::vector<double> preRollBeatTimes;
    std::vector<double> seeks;
    std::vector<std::optional<TimeRange>> loops;
    std::exception_ptr loadError; // thrown by load instead of loading

    bool isPlaying() const override { return m_playing; }
    double currentTime() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool clickEnabled() const override { return m_click; }
    void setClickEnabled(bool enabled) override
    {
        calls << QStringLiteral("click %1").arg(enabled);
        m_click = enabled;
        emit clickEnabledChanged();
    }
    float pitch() const override { return m_pitch; }
    void setPitch(float semitones) override
    {
        calls << QStringLiteral("pitch %1").arg(semitones);
        m_pitch = semitones;
        emit pitchChanged();
    }
    // Always empty: this player never reports a failure through errorMessage.
    QString errorMessage() const override { return {}; }

    void load(const QString &path, const std::vector<PracticeBeat> &newBeats,
              const std::vector<double> &preRoll) override
    {
        calls << QStringLiteral("load");
        // The call is logged before the throw, so a failing load still shows in calls but leaves
        // loadedPath, beats and preRollBeatTimes as they were.
        if (loadError)
            std::rethrow_exception(loadError);
        loadedPath = path;
        beats = newBeats;
        preRollBeatTimes = preRoll;
    }
    void play() override
    {
        calls << QStringLiteral("play");
        m_playing = true;
        emit isPlayingChanged();
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        m_playing = false;
        emit isPlayingChanged();
    }
    void stop(bool resetPosition) override
    {
        calls << QStringLiteral("stop %1").arg(resetPosition);
        m_playing = false;
        // Only the time is zeroed here, and no currentTimeChanged is emitted; only seek and
        // setCurrentTime emit that.
        if (resetPosition)
            m_time = 0;
        emit isPlayingChanged();
    }
    void seek(double seconds) override
    {
        calls << QStringLiteral("seek %1").arg(seconds);
        seeks.push_back(seconds);
        // Going through setCurrentTime means a seek also emits currentTimeChanged, just as a
        // position report would.
        setCurrentTime(seconds);
    }
    void setLoop(std::optional<TimeRange> range) override
    {
        // A cleared loop is logged as "loop none" and stored as nullopt in loops, so clears can be
        // counted next to ranges such as "loop 2-4".
        calls << (range ? QStringLiteral("loop %1-%2").arg(range->lower).arg(range->upper)
                        : QStringLiteral("loop none"));
        loops.push_back(range);
    }
    void updateBeats(const std::vector<PracticeBeat> &newBeats, const std::vector<double> &preRoll) override
    {
        // Replaces beats and pre-roll times without touching loadedPath, so isLoaded keeps its
        // answer.
        calls << QStringLiteral("updateBeats");
        beats = newBeats;
        preRollBeatTimes = preRoll;
    }

    // The position as a playing player would report it.
    void setCurrentTime(double seconds)
    {
        m_time = seconds;
        emit currentTimeChanged();
    }
    bool isLoaded() const { return !loadedPath.isEmpty(); }

private:
    bool m_playing = false;
    double m_time = 0;
    // Nothing sets this, so duration always returns 0.
    double m_duration = 0;
    // Click starts enabled, so a first setClickEnabled(true) changes nothing but is still logged.
    bool m_click = true;
    float m_pitch = 0;
};

} // namespace brisola::test
