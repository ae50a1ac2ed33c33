/*
 * Runs the reader's playback. The chart is read, or one read beforehand is taken, and its beats
 * are resolved to audio times. Those beats and the reference audio are loaded into the practice
 * player, and after every player signal the model works out again which beat is sounding. A
 * failure at any step of preparing stops it there and sets the model's own error message. Playing
 * from a beat looks the beat up by id in the resolved list.
 */
#include "reader/ScorePlaybackModel.h"

#include "chart/ChartDocumentStore.h"
#include "core/Error.h"
#include "core/UuidText.h"
#include "playback/AudioError.h"

#include <algorithm>
#include <exception>

namespace brisola {

namespace {

QString failureText(const std::exception &error)
{
    // Errors of the application's own type give their own text; any other std::exception falls
    // back to what(), decoded as UTF-8.
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->text();
    return QString::fromUtf8(error.what());
}

} // namespace

ScorePlaybackModel::Loaded ScorePlaybackModel::read(const BrizProject &project)
{
    Loaded loaded;
    // Only std::exception is caught here, so any other thrown type leaves read() unhandled.
    try {
        loaded.document = ChartDocumentStore::loadOrCreate(project);
    } catch (const std::exception &error) {
        loaded.error = failureText(error);
    }
    return loaded;
}

ScorePlaybackModel::ScorePlaybackModel(const BrizProject &project, std::unique_ptr<PracticePlayer> player,
                                       QObject *parent)
    : ScorePlaybackModel(project, std::move(player), read(project), parent)
{}

ScorePlaybackModel::ScorePlaybackModel(const BrizProject &project, std::unique_ptr<PracticePlayer> player,
                                       Loaded loaded, QObject *parent)
    : QObject(parent), m_player(std::move(player))
{
    // Every player signal funnels into playerChanged, which derives the active beat again and
    // re-announces changed for the transport bar's bindings.
    for (auto signal : {&PracticePlayer::isPlayingChanged, &PracticePlayer::isLoadingChanged,
                        &PracticePlayer::currentTimeChanged, &PracticePlayer::durationChanged,
                        &PracticePlayer::clickEnabledChanged, &PracticePlayer::pitchChanged,
                        &PracticePlayer::errorMessageChanged})
        connect(m_player.get(), signal, this, &ScorePlaybackModel::playerChanged);
    prepare(project, std::move(loaded));
    // Called once by hand so the active beat matches the player's starting position before any
    // player signal arrives.
    playerChanged();
}

void ScorePlaybackModel::prepare(const BrizProject &project, Loaded loaded)
{
    // Both signals fire because barErrorMessage, announced by changed, prefers the model's message
    // over the player's.
    const auto fail = [this](const QString &text) {
        m_errorMessage = text;
        emit errorMessageChanged();
        emit changed();
    };
    if (loaded.error) {
        fail(*loaded.error);
        return;
    }
    const std::optional<ChartDocument> &document = loaded.document;
    if (!document) {
        // Without beats there is nothing to follow: the audio stays unloaded too.
        fail(QStringLiteral("There is no beat data to sync this score."));
        return;
    }
    // The beats are published before the audio check, so a score without reference audio still
    // gets its beats.
    m_beats = document->sync.resolvedBeats(document->measures);
    emit beatsChanged();
    if (!project.audioURL) {
        fail(QStringLiteral("This transcription has no reference audio."));
        return;
    }
    // The player gets only the time and downbeat flag of each beat; the ids stay in this model for
    // lookups.
    std::vector<PracticeBeat> practiceBeats;
    practiceBeats.reserve(m_beats.size());
    for (const ResolvedChartBeat &beat : m_beats)
        practiceBeats.push_back({beat.time, beat.isDownbeat});
    try {
        m_player->load(project.audioURL->toLocalFile(), practiceBeats,
                       document->sync.resolvedPreRollBeatTimes(document->measures));
    } catch (const std::exception &error) {
        fail(failureText(error));
    }
}

QVariant ScorePlaybackModel::errorMessageValue() const
{
    return m_errorMessage ? QVariant(*m_errorMessage) : QVariant();
}

QVariant ScorePlaybackModel::barErrorMessage() const
{
    if (m_errorMessage)
        return *m_errorMessage;
    const QString player = m_player->errorMessage();
    return player.isNull() ? QVariant() : QVariant(player);
}

std::optional<ResolvedChartBeat> ScorePlaybackModel::activeBeat() const
{
    // The beats are sorted by time: the first beat past the limit follows the answer.
    const double limit = m_player->currentTime() + lookAhead;
    // Example: beats at 1.0 and 1.5 s with the position at 1.49 give a limit of 1.505, so
    // upper_bound lands past 1.5 and that beat is returned; any position before 0.985 yields none.
    const auto after =
        std::upper_bound(m_beats.begin(), m_beats.end(), limit,
                         [](double t, const ResolvedChartBeat &beat) { return t < beat.time; });
    if (after == m_beats.begin())
        return std::nullopt;
    return *std::prev(after);
}

QString ScorePlaybackModel::activeBeatIdText() const
{
    return m_activeBeat ? uuidText(*m_activeBeat) : QString();
}

void ScorePlaybackModel::play(const QUuid &beatID)
{
    const auto beat = std::find_if(m_beats.begin(), m_beats.end(),
                                   [&](const ResolvedChartBeat &b) { return b.id == beatID; });
    if (beat == m_beats.end())
        return;
    m_player->seek(beat->time);
    // Seeking while already playing just carries on from the new time.
    if (!m_player->isPlaying())
        m_player->play();
}

void ScorePlaybackModel::playFrom(const QString &beatID)
{
    const QUuid id(beatID);
    // Text that does not parse as a UUID gives a null id and is ignored.
    if (!id.isNull())
        play(id);
}

void ScorePlaybackModel::toggle()
{
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void ScorePlaybackModel::leave()
{
    m_player->stop(false);
}

void ScorePlaybackModel::playerChanged()
{
    const std::optional<ResolvedChartBeat> beat = activeBeat();
    const std::optional<QUuid> id = beat ? std::optional<QUuid>(beat->id) : std::nullopt;
    // activeBeatChanged fires only when the sounding beat changes, while changed fires on every
    // player change.
    if (id != m_activeBeat) {
        m_activeBeat = id;
        emit activeBeatChanged();
    }
    emit changed();
}

} // namespace brisola
