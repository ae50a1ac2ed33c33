#pragma once

#include "chart/ProjectStem.h"
#include "playback/AudioFile.h"
#include "playback/AudioGraph.h"
#include "playback/AudioOutput.h"
#include "playback/BackgroundLoad.h"
#include "playback/PlaybackTransport.h"
#include "playback/StemsBeatReader.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brisola {

// One lane of the stems mixer.
struct StemsTrack {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QUrl url READ urlValue)
    Q_PROPERTY(float volume MEMBER volume)
    Q_PROPERTY(float pan MEMBER pan)
    Q_PROPERTY(bool isMuted MEMBER isMuted)
    Q_PROPERTY(bool isSolo MEMBER isSolo)
public:
    enum class Kind { stem, mix, click };
    Q_ENUM(Kind)

    QString id;    // the stem's name, "mix" or "click"
    QString label; // shown on the lane
    Kind kind = Kind::stem;
    std::optional<QUrl> url; // none for the metronome
    float volume = 1;        // 0...1, before mute and solo
    float pan = 0;           // -1 left ... 1 right
    bool isMuted = false;
    bool isSolo = false;

    QUrl urlValue() const { return url.value_or(QUrl()); }
    bool operator==(const StemsTrack &) const = default;
};

// Plays the separated stems of one transcription with the full mix and a metronome as a small
// multitrack mixer. Every track (the metronome included) is summed first and then passes through
// the graph's one time-pitch node, so tempo rate and pitch act on all of them at once without a
// restart. Main thread only.
class StemsPlaybackEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList tracks READ trackValues NOTIFY tracksChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(double tempoRate READ tempoRate WRITE setTempoRate NOTIFY tempoRateChanged)
    Q_PROPERTY(int pitchSemitones READ pitchSemitones WRITE setPitchSemitones NOTIFY pitchSemitonesChanged)
    Q_PROPERTY(bool clickEnabled READ clickEnabled WRITE setClickEnabled NOTIFY tracksChanged)

public:
    using Track = StemsTrack;

    // Every start is heard this far after the call, all tracks from one graph frame.
    static constexpr double kStartDelay = 0.08;

    explicit StemsPlaybackEngine(std::unique_ptr<AudioOutput> output, QObject *parent = nullptr);
    ~StemsPlaybackEngine() override;

    const std::vector<Track> &tracks() const { return m_tracks; }
    QVariantList trackValues() const;
    // A Play that waits for the decoding counts, as one that waits for the sound output does.
    bool isPlaying() const { return m_transport.isPlaying() || m_playWhenLoaded; }
    // True while files longer than kDecodeAtOnceSeconds in all (or holding more than their headers
    // state) are decoded on a thread of their own; the lanes appear when they are done, and a
    // play() meanwhile starts then.
    bool isLoading() const { return m_isLoading; }
    static constexpr double kDecodeAtOnceSeconds = 15;
    // How far ahead of the playing position the pages of mapped tracks are read in.
    static constexpr double kReadAheadSeconds = 10;
    double currentTime() const { return m_transport.currentTime(); }
    double duration() const { return m_duration; }
    QString errorMessage() const { return m_errorMessage; } // null: none
    void setErrorMessage(const QString &message);
    double tempoRate() const { return m_tempoRate; }
    void setTempoRate(double rate);
    int pitchSemitones() const { return m_pitchSemitones; }
    void setPitchSemitones(int semitones);
    bool clickEnabled() const;
    void setClickEnabled(bool enabled);

    // What the studio's ruler and metronome lane show.
    const std::vector<double> &beatTimes() const { return m_beats.beats; }
    const std::set<int> &downbeatTimes() const { return m_beats.downbeatIndexes; }

    // A file that cannot be opened leaves its track out and puts its text in errorMessage.
    void load(const std::vector<ProjectStem> &stems, const std::optional<QUrl> &mixURL,
              const std::optional<QUrl> &metroURL);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop(bool resetPosition);
    Q_INVOKABLE void seek(double seconds);

    Q_INVOKABLE void toggleMute(const QString &id);
    Q_INVOKABLE void toggleSolo(const QString &id);
    Q_INVOKABLE void setVolume(float volume, const QString &id);
    Q_INVOKABLE void setPan(float pan, const QString &id);
    Q_INVOKABLE void resetMix();

    // Reads the position from the reference player; the 30 Hz timer calls it while playing.
    void updateCurrentTime();

    static QString stemLabel(const QString &stemName);

    // For inspection by tests and tools.
    AudioGraph &graph() { return m_transport.graph(); }
    AudioOutput &output() { return m_transport.output(); }
    PlayerNode *player(const QString &id) const;
    PlayerNode *clickPlayer() const { return m_clickNode; }
    bool hasTimer() const { return m_transport.hasTimer(); }
    double scheduledStart() const { return m_scheduledStart; }
    double clickSampleRate() const { return m_clicks.sampleRate; }

signals:
    void tracksChanged();
    void isPlayingChanged();
    void isLoadingChanged();
    void currentTimeChanged();
    void durationChanged();
    void errorMessageChanged();
    void tempoRateChanged();
    void pitchSemitonesChanged();

private:
    // One opened file and its player, kept in load order: "the first one" below means this order.
    struct Source {
        QString id;
        PlayerNode *player = nullptr;
        AudioFile file;
    };

    struct Decoded {
        Track track;
        std::optional<AudioFile> file;
        QString error; // when there is no file
    };
    // Every track with the options' one budget; with atOnceSeconds (one per track, and the options'
    // one bound on reads), on the caller's thread, throwing AudioFile::NotAtOnce for a track that
    // holds or reads more than it was allowed.
    static std::vector<Decoded> decodeAll(std::vector<Track> wanted, double rate,
                                          const AudioFile::Options &options,
                                          const std::vector<double> &atOnceSeconds);
    void adopt(std::vector<Decoded> decoded, bool hasStems, const std::optional<QUrl> &metroURL);
    void setLoading(bool loading);
    void setPlayWhenLoaded(bool play);
    Track *findTrack(const QString &id);
    PlayerNode *referencePlayer() const;
    void applyMixerState();
    void setUpMetronome();
    void scheduleClicks(double from);
    std::vector<PlayerNode *> players() const;
    void finished();
    void setCurrentTime(double seconds) { m_transport.setCurrentTime(seconds); }
    void setDuration(double seconds);

    PlaybackTransport m_transport;
    BackgroundLoad m_loader{this};
    bool m_isLoading = false;
    bool m_playWhenLoaded = false;
    std::vector<Source> m_sources;
    PlayerNode *m_clickNode = nullptr; // added on the first load that finds beats

    std::vector<Track> m_tracks;
    double m_duration = 0;
    QString m_errorMessage;
    double m_tempoRate = 1.0;
    int m_pitchSemitones = 0;

    StemsBeats m_beats;
    PlaybackTransport::Clicks m_clicks;
    double m_scheduledStart = 0;
};

} // namespace brisola

Q_DECLARE_METATYPE(brisola::StemsTrack)
