#pragma once

#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "playback/PracticePlayer.h"
#include "reader/ScoreBeatList.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace brisola {

// The reader's playback: its own practice player on the project's reference audio, the chart's
// beats with their audio times, and the beat sounding now (15 ms ahead). Prepared once at
// construction; failures end up in errorMessage. Main thread only.
class ScorePlaybackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader session makes its playback model.")
    // The player's state as the transport bar binds it, announced with every player change.
    Q_PROPERTY(double currentTime READ currentTime NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool clickEnabled READ clickEnabled WRITE setClickEnabled NOTIFY changed)
    Q_PROPERTY(QVariant beats READ beatsValue NOTIFY beatsChanged)
    // Invalid when there is no message of the model's own.
    Q_PROPERTY(QVariant errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    // What the transport bar's error line shows: the model's message, else the player's; invalid
    // when neither has one.
    Q_PROPERTY(QVariant barErrorMessage READ barErrorMessage NOTIFY changed)
    // Upper-case UUID text of the sounding beat; empty: none.
    Q_PROPERTY(QString activeBeatId READ activeBeatIdText NOTIFY activeBeatChanged)

public:
    static constexpr double lookAhead = 0.015;

    // The transcription's chart as read from its folder, or why it could not be.
    struct Loaded {
        std::optional<ChartDocument> document;
        std::optional<QString> error;
    };
    // Reads the chart; touches no model, so it may run on any thread.
    static Loaded read(const BrizProject &project);

    ScorePlaybackModel(const BrizProject &project, std::unique_ptr<PracticePlayer> player,
                       QObject *parent = nullptr);
    ScorePlaybackModel(const BrizProject &project, std::unique_ptr<PracticePlayer> player, Loaded loaded,
                       QObject *parent = nullptr);

    PracticePlayer *playback() const { return m_player.get(); }
    double currentTime() const { return m_player->currentTime(); }
    double duration() const { return m_player->duration(); }
    bool isPlaying() const { return m_player->isPlaying(); }
    bool clickEnabled() const { return m_player->clickEnabled(); }
    // The player restarts itself when the click changes while playing.
    void setClickEnabled(bool enabled) { m_player->setClickEnabled(enabled); }
    const ScoreBeatList &beats() const { return m_beats; }
    QVariant beatsValue() const { return QVariant::fromValue(m_beats); }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QVariant errorMessageValue() const;
    QVariant barErrorMessage() const;

    // The last beat whose time is at most the position plus the look-ahead.
    std::optional<ResolvedChartBeat> activeBeat() const;
    QString activeBeatIdText() const;

    // Seeks to the beat and plays if not playing; an unknown id does nothing.
    void play(const QUuid &beatID);
    Q_INVOKABLE void playFrom(const QString &beatID);
    // The bar's play/pause and the space bar.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void pause() { m_player->pause(); }
    Q_INVOKABLE void seek(double seconds) { m_player->seek(seconds); }
    // The transport bar went away: stop, keeping the position.
    Q_INVOKABLE void leave();

signals:
    // Re-announces every change of the player.
    void changed();
    void beatsChanged();
    void errorMessageChanged();
    void activeBeatChanged();

private:
    void prepare(const BrizProject &project, Loaded loaded);
    void playerChanged();

    std::unique_ptr<PracticePlayer> m_player;
    ScoreBeatList m_beats;
    std::optional<QString> m_errorMessage;
    std::optional<QUuid> m_activeBeat;
};

} // namespace brisola
