#pragma once

#include "chart/BrizProject.h"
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
    Q_PROPERTY(brisola::PracticePlayer *playback READ playback CONSTANT)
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

    ScorePlaybackModel(const BrizProject &project, std::unique_ptr<PracticePlayer> player,
                       QObject *parent = nullptr);

    PracticePlayer *playback() const { return m_player.get(); }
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
    // The transport bar went away: stop, keeping the position.
    Q_INVOKABLE void leave();

signals:
    // Re-announces every change of the player.
    void changed();
    void beatsChanged();
    void errorMessageChanged();
    void activeBeatChanged();

private:
    void prepare(const BrizProject &project);
    void playerChanged();

    std::unique_ptr<PracticePlayer> m_player;
    ScoreBeatList m_beats;
    std::optional<QString> m_errorMessage;
    std::optional<QUuid> m_activeBeat;
};

} // namespace brisola
