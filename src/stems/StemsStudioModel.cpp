/*
 * Drives one transcription's stems studio: separating the stems, loading them into the player,
 * computing waveform peaks and exporting. The phase starts at NeedsGeneration, or at Ready when
 * the project already has stems; startIfNeeded and generate move it to Generating, and
 * runSeparation ends in Failed or Ready. Both coroutines are static and hold the model through a
 * QPointer, checking it after each await because the model may be destroyed meanwhile. Peaks are
 * computed per track id on the thread pool and posted back to the main thread; m_peaksPending and
 * m_waveforms keep any id from being computed twice.
 */
#include "stems/StemsStudioModel.h"

#include "core/Error.h"
#include "core/ErrorText.h"
#include "library/EngineJobs.h"
#include "library/ImportNames.h"
#include "library/LibraryFiles.h"
#include "platform/DesktopServices.h"
#include "stems/WaveformPeaks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace brisola {

namespace {

QString errorText(const std::exception_ptr &error)
{
    return brisola::errorText(error, QStringLiteral("An unexpected error occurred."));
}

// Any stem name other than these three is labelled "Other".
QString exportLabel(const QString &stemName)
{
    if (stemName == QLatin1String("vocals"))
        return QStringLiteral("Voice");
    if (stemName == QLatin1String("drums"))
        return QStringLiteral("Drums");
    if (stemName == QLatin1String("bass"))
        return QStringLiteral("Bass");
    return QStringLiteral("Other");
}

// Waits for the desktop's folder answer (empty: cancelled), which may come before the wait begins.
class FolderAnswer {
public:
    FolderAnswer(DesktopServices *desktop, QString prompt, QString message)
        : m_desktop(desktop), m_prompt(std::move(prompt)), m_message(std::move(message))
    {}

    // Always suspends, because the folder request is only made in await_suspend.
    bool await_ready() const noexcept { return false; }
    // Returning false resumes the coroutine at once when the desktop answered synchronously inside
    // chooseFolder, before any handle was stored.
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        // The state is shared with the callback so that the callback can still record an answer
        // whenever it runs.
        std::shared_ptr<State> state = m_state;
        m_desktop->chooseFolder(FileKind::Export, m_prompt, m_message, [state](const QString &path) {
            // Only the first answer counts; later calls are ignored.
            if (state->answered)
                return;
            state->answered = true;
            state->path = path;
            if (state->waiting)
                std::exchange(state->waiting, {}).resume();
        });
        if (state->answered)
            return false;
        state->waiting = waiting;
        return true;
    }
    QString await_resume() const { return m_state->path; }

private:
    struct State {
        bool answered = false;
        QString path;
        std::coroutine_handle<> waiting;
    };
    DesktopServices *m_desktop;
    QString m_prompt, m_message;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

StemsStudioModel::StemsStudioModel(BrizProject project, EngineJobs *jobs,
                                   std::unique_ptr<StemsPlaybackEngine> playback, QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_jobs(jobs), m_playback(std::move(playback))
{
    const QMetaObject *meta = m_playback->metaObject();
    // Starting at propertyOffset skips inherited properties, and every own property's notify
    // signal is republished as playbackChanged.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(m_playback.get(), property.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSignal("playbackChanged()")));
    }
    // Long files are decoded on a thread: their tracks appear later, and get their peaks then.
    connect(m_playback.get(), &StemsPlaybackEngine::tracksChanged, this, &StemsStudioModel::startPeaks);
    connect(m_playback.get(), &StemsPlaybackEngine::tracksChanged, this, &StemsStudioModel::beatsChanged);
    // A project that already has stems skips separation and opens ready.
    if (!m_project.availableStems().empty()) {
        prepareTracks();
        setPhase(Phase::Ready, 0, QString());
    }
}

StemsStudioModel::~StemsStudioModel() = default;

QVariantMap StemsStudioModel::waveformValues() const
{
    QVariantMap map;
    for (const auto &entry : m_waveforms)
        map.insert(entry.first, waveform(entry.first));
    return map;
}

QVariantList StemsStudioModel::waveform(const QString &id) const
{
    QVariantList values;
    const auto found = m_waveforms.find(id);
    if (found == m_waveforms.end())
        return values;
    values.reserve(qsizetype(found->second.size()));
    for (float peak : found->second)
        values.append(peak);
    return values;
}

QVariantList StemsStudioModel::beatTimes() const
{
    QVariantList list;
    for (double beat : m_playback->beatTimes())
        list.append(beat);
    return list;
}

QVariantList StemsStudioModel::downbeatIndexes() const
{
    QVariantList list;
    for (int index : m_playback->downbeatTimes())
        list.append(index);
    return list;
}

bool StemsStudioModel::anySolo() const
{
    const auto &tracks = m_playback->tracks();
    return std::any_of(tracks.begin(), tracks.end(), [](const StemsTrack &track) { return track.isSolo; });
}

void StemsStudioModel::setExportServices(DesktopServices *desktop)
{
    m_desktop = desktop;
}

void StemsStudioModel::setPhase(Phase phase, double fraction, const QString &message)
{
    // No signal is emitted when phase, fraction and message are all unchanged.
    if (phase == m_phase && fraction == m_fraction && message == m_message)
        return;
    m_phase = phase;
    m_fraction = fraction;
    m_message = message;
    emit phaseChanged();
}

void StemsStudioModel::setRevealMessage(const QString &message, const QString &folder)
{
    if (message == m_revealMessage && folder == m_revealFolder)
        return;
    m_revealMessage = message;
    m_revealFolder = folder;
    emit revealMessageChanged();
}

void StemsStudioModel::startIfNeeded()
{
    // Only NeedsGeneration starts work; a Failed studio waits for generate, the Retry.
    if (m_phase != Phase::NeedsGeneration)
        return;
    if (!m_project.audioURL) {
        setPhase(Phase::Failed, 0, QStringLiteral("This transcription has no reference audio."));
        return;
    }
    generate();
}

void StemsStudioModel::generate()
{
    // A second call while generating is ignored, so one separation runs at a time.
    if (m_phase == Phase::Generating)
        return;
    setPhase(Phase::Generating, kStartFraction, QStringLiteral("Preparing your audio"));
    // The returned task is not kept, and the coroutine gets a guarded pointer because it can
    // outlive the model.
    runSeparation(QPointer<StemsStudioModel>(this), m_jobs, m_project);
}

QCoro::Task<> StemsStudioModel::runSeparation(QPointer<StemsStudioModel> model, QPointer<EngineJobs> jobs,
                                              BrizProject project)
{
    if (!jobs) {
        model->setPhase(Phase::Failed, 0, QStringLiteral("The library is not available."));
        co_return;
    }
    // Reports arriving after the phase has left Generating are ignored, so a late report cannot
    // undo Failed or Ready.
    EngineProgressFn progress = [model](const EngineProgress &report) {
        if (model && model->m_phase == Phase::Generating)
            model->setPhase(Phase::Generating, report.fraction, report.status);
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<ProjectStem>> separation = jobs->generateStems(project, std::move(progress));
        co_await std::move(separation);
    } catch (...) {
        failure = std::current_exception();
    }
    // A model destroyed during separation drops the result, whether success or failure.
    if (!model)
        co_return;
    if (failure) {
        model->setPhase(Phase::Failed, 0, errorText(failure));
        co_return;
    }
    model->prepareTracks();
    model->setPhase(Phase::Ready, 0, QString());
}

void StemsStudioModel::prepareTracks()
{
    // The player is loaded first, because startPeaks reads the tracks it creates.
    m_playback->load(m_project.availableStems(), m_project.audioURL, m_project.metroURL);
    startPeaks();
}

void StemsStudioModel::startPeaks()
{
    for (const StemsTrack &track : m_playback->tracks()) {
        // Metronome tracks and tracks without a file get no waveform.
        if (!track.url || track.kind == StemsTrack::Kind::click)
            continue;
        // The pending set stops a second start when tracksChanged fires while a computation is
        // still running.
        if (m_waveforms.contains(track.id) || m_peaksPending.contains(track.id))
            continue;
        m_peaksPending.insert(track.id);
        ++m_peakTasksStarted;
        const QString path = track.url->toLocalFile();
        QPointer<StemsStudioModel> model(this);
        const QString id = track.id;
        QThreadPool::globalInstance()->start([model, id, path] {
            // Low priority keeps decoding behind the interface; the priority is restored because
            // pool threads are reused.
            QThread::currentThread()->setPriority(QThread::LowPriority);
            std::vector<float> peaks = WaveformPeaks::compute(path);
            // The model may be gone by now; the guard is checked again on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [model, id, peaks = std::move(peaks)]() mutable {
                    if (model)
                        model->storePeaks(id, std::move(peaks));
                },
                Qt::QueuedConnection);
            QThread::currentThread()->setPriority(QThread::NormalPriority);
        });
    }
}

void StemsStudioModel::storePeaks(const QString &id, std::vector<float> peaks)
{
    // The id leaves the pending set first; a second result for an id that is already stored is
    // dropped.
    m_peaksPending.erase(id);
    if (m_waveforms.contains(id))
        return;
    m_waveforms.emplace(id, std::move(peaks));
    emit waveformsChanged();
}

void StemsStudioModel::exportStems()
{
    exportStemsTask();
}

QCoro::Task<> StemsStudioModel::exportStemsTask()
{
    return runExport(QPointer<StemsStudioModel>(this), m_desktop, m_project);
}

QCoro::Task<> StemsStudioModel::runExport(QPointer<StemsStudioModel> model, QPointer<DesktopServices> desktop,
                                          BrizProject project)
{
    if (!desktop) {
        if (model)
            emit model->exportFinished();
        co_return;
    }
    const QString chosen = co_await FolderAnswer(desktop, QStringLiteral("Export"),
                                                 QStringLiteral("Choose the folder to save the stems."));
    // A model destroyed while the dialog was open gets no exportFinished.
    if (!model)
        co_return;
    if (chosen.isEmpty()) {
        emit model->exportFinished();
        co_return;
    }
    try {
        // The stems go into a sub-folder named after the title, inside the chosen folder.
        const QString name = ImportNames::fileComponent(project.title);
        const QString folder = ImportNames::childPath(chosen, name);
        QString reason;
        // A failure here is thrown, so it reaches the player's error message like a failed copy.
        if (!LibraryFiles::makePath(folder, &reason))
            throw Error(QStringLiteral("Could not create the folder \u201c%1\u201d: %2").arg(name, reason));
        for (const ProjectStem &stem : project.availableStems()) {
            const QString file =
                name + QStringLiteral(" - ") + exportLabel(stem.name) + QStringLiteral(".wav");
            // An existing file with the same name is replaced.
            LibraryFiles::copyReplacing(stem.url.toLocalFile(), ImportNames::childPath(folder, file));
        }
        // The desktop is checked again because it may have gone while the dialog was open.
        if (desktop)
            desktop->revealItem(folder, [model, folder](bool opened) {
                if (model && !opened)
                    model->setRevealMessage(DesktopServices::revealFailureText(folder),
                                            DesktopServices::revealFailureFolder(folder));
            });
    } catch (...) {
        // Errors go to the player's error message, not to the reveal message.
        model->m_playback->setErrorMessage(errorText(std::current_exception()));
    }
    // Reached after success and after a caught failure alike, so each export that still has a
    // model ends with this signal.
    emit model->exportFinished();
}

} // namespace brisola
