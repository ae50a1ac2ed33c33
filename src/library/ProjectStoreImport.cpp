// The import draft and the run of an import, whose steps are ImportPipeline's, and the engine
// requests, handed to EngineJobs.
#include "core/ErrorText.h"
#include "library/ProjectStore.h"

#include "library/ImportNames.h"
#include "library/ImportPipeline.h"
#include "library/LibraryError.h"

#include "engine/EngineError.h"

#include <QPointer>
#include <QStandardPaths>

#include <exception>
#include <memory>

namespace brisola {

namespace {

// Throws an engine render failure that carries the text; inside transcribe it is caught with every
// other error and becomes the status line.
[[noreturn]] void failRender(const QString &text)
{
    throw EngineError::renderFailed(text);
}

// Turns any caught exception into the status text, with "The chart could not be created" passed to
// errorText as the fallback.
QString describe(const std::exception_ptr &error)
{
    return errorText(error, QStringLiteral("The chart could not be created"));
}

// Maps the run's kind to the engine's sheet type: vocal and nashville by name, and every other
// kind asks for "lead".
QString sheetType(SheetKind kind)
{
    switch (kind.value()) {
    case SheetKind::vocal:
        return QStringLiteral("vocal");
    case SheetKind::nashville:
        return QStringLiteral("nashville");
    default:
        return QStringLiteral("lead");
    }
}

} // namespace

// Draft

void ProjectStore::pickAudio()
{
    // The returned task is dropped, so the coroutine runs up to its first await and finishes later
    // on its own.
    chooseAudio();
}

QCoro::Task<> ProjectStore::chooseAudio()
{
    // The local copy of the shared panel stays alive in the coroutine frame for the whole await.
    const std::shared_ptr<FilePanel> panel = m_options.filePanel;
    if (!panel)
        co_return;
    // Becomes null if the store is destroyed while the panel is open, so it is checked before any
    // member is touched after the await.
    QPointer<ProjectStore> self(this);
    FilePanel::Request request;
    request.kind = FileKind::Audio;
    request.title = QStringLiteral("Choose an audio file");
    request.nameFilters.append(QStringLiteral("Audio (*.wav *.mp3 *.m4a *.aif *.aiff *.caf *.WAV *.MP3 "
                                              "*.M4A *.AIF *.AIFF *.CAF)"));
    QCoro::Task<std::optional<QUrl>> choosing = panel->chooseFile(std::move(request));
    const std::optional<QUrl> chosen = co_await std::move(choosing);
    // A cancelled panel (no URL) or a store that is gone ends the pick with nothing changed.
    if (!self || !chosen)
        co_return;
    acceptAudio(*chosen);
}

void ProjectStore::acceptAudio(const QUrl &url)
{
    // An empty URL counts as no choice: nothing changes, not even the status.
    if (url.isEmpty())
        return;
    const QString fileName = url.fileName();
    if (!ImportNames::isAcceptedAudio(fileName)) {
        setStatus(QStringLiteral("Unsupported format. Use WAV, MP3 or M4A."));
        return;
    }
    setImportedAudioURL(url);
    // A placeholder duration that stays until the measurement below returns a value.
    setImportedAudioDurationSeconds(90.0);
    // Started without awaiting, so acceptAudio returns at once and the duration is updated later.
    measureDraftDuration(url.toLocalFile());
    setChartName(ImportNames::draftTitle(fileName));
    // Clearing the target lets prepareDefaultSaveTarget derive a new one from the new chart name.
    setSavePDFURL(QUrl());
    setStatus(QStringLiteral("Audio ready: ") + fileName);
}

QCoro::Task<> ProjectStore::measureDraftDuration(QString path)
{
    QPointer<ProjectStore> self(this);
    QCoro::Task<std::optional<double>> measuring = m_pipeline.audioDurationSeconds(path);
    const std::optional<double> seconds = co_await std::move(measuring);
    // A measurement that yields nothing leaves the 90-second placeholder in place.
    if (self && seconds)
        setImportedAudioDurationSeconds(*seconds);
}

void ProjectStore::resetImportDraft()
{
    setImportedAudioURL(QUrl());
    setSavePDFURL(QUrl());
    setChartName(QString());
    setImportedAudioDurationSeconds(90.0);
    setProgressStep(0);
    setIsUploading(false);
    setUploadProgress(0);
    setStatus(QStringLiteral("Ready to import audio"));
}

void ProjectStore::prepareDefaultSaveTarget()
{
    // A target the user already chose is kept as it is.
    if (!m_savePDFURL.isEmpty())
        return;
    const QString documents = m_options.documentsFolder.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : m_options.documentsFolder;
    // For example, documents "/home/u/Documents" and chart name "Song" give
    // ".../Documents/Brisola/Song.pdf".
    setSavePDFURL(ImportPipeline::defaultSaveTarget(documents, m_chartName));
}

// Transcription

void ProjectStore::startTranscription()
{
    runTranscription();
}

QCoro::Task<> ProjectStore::runTranscription()
{
    // Only LibraryError is caught here; the transcription itself never throws.
    try {
        prepareDefaultSaveTarget();
    } catch (const LibraryError &error) {
        setStatus(error.text());
        // The outcome is reported even when the run never started, so a waiting view always hears
        // back.
        Q_EMIT transcriptionFinished(false);
        co_return;
    }
    QPointer<ProjectStore> self(this);
    QCoro::Task<bool> transcription = transcribe();
    const bool created = co_await std::move(transcription);
    // No signal is emitted when the store was destroyed during the run.
    if (self)
        Q_EMIT transcriptionFinished(created);
}

void ProjectStore::applyEngineReport(const EngineProgress &report)
{
    // Upload counts and the engine's status polls interleave: a report of an earlier stage, or of
    // the same stage with less done, is stale and would move what the user sees backwards.
    if (report.step < m_progressStep || (report.step == m_progressStep && report.fraction < m_uploadProgress))
        return;
    // Example: at step 1 with 0.5 done, a report of step 3 at 0.2 moves the step to 3 and keeps
    // the bar at 0.5.
    setUploadProgress(std::max(m_uploadProgress, report.fraction));
    setProgressStep(std::max(m_progressStep, report.step));
    setStatus(report.status);
    // Steps 0 and 1 count as uploading; from step 2 on the run shows as processing.
    setIsUploading(report.step < 2);
}

void ProjectStore::finishRun()
{
    setIsUploading(false);
    setIsProcessing(false);
    setProgressStep(0);
    // Clears the guard checked by readyToTranscribe, on success and on failure alike, so the next
    // transcribe can start.
    m_transcribing = false;
}

bool ProjectStore::readyToTranscribe()
{
    // A second call during a run returns false without touching the status.
    if (m_transcribing)
        return false;
    // Drums are refused before any other check and raise the coming-soon notice.
    if (m_selectedKind == SheetKind::drums) {
        setStatus(QStringLiteral("This feature is coming soon"));
        setShowComingSoonNotice(true);
        return false;
    }
    if (m_importedAudioURL.isEmpty()) {
        setStatus(QStringLiteral("Select an audio file first"));
        return false;
    }
    if (m_savePDFURL.isEmpty()) {
        setStatus(QStringLiteral("Choose where to save the chart"));
        return false;
    }
    return true;
}

void ProjectStore::beginRun()
{
    m_transcribing = true;
    setIsProcessing(true);
    setIsUploading(false);
    // Starting at 0.01 means applyEngineReport drops any step-0 report whose fraction is below
    // 0.01.
    setUploadProgress(0.01);
    setProgressStep(0);
}

void ProjectStore::publishTranscription(const BrizProject &record)
{
    // A copy of the current list; the new record is put first.
    std::vector<BrizProject> library = projects();
    // A reload while the chart printed may have listed the new folder already.
    std::erase_if(library, [&](const BrizProject &project) { return project.id == record.id; });
    library.insert(library.begin(), record);
    setProjects(std::move(library));
    setSelectedID(record.id);
    setPendingReaderProjectID(record.id);
    setStatus(QStringLiteral("Your chart is ready"));
    // finishRun comes last, so processing ends only after the new chart is listed and selected.
    finishRun();
}

QCoro::Task<bool> ProjectStore::transcribe()
{
    if (!readyToTranscribe())
        co_return false;
    // These values are captured before the first await, so edits in the wizard during the run do
    // not change it.
    const QUrl audioURL = m_importedAudioURL;
    const QString audioPath = audioURL.toLocalFile();
    const QString savePath = m_savePDFURL.toLocalFile();

    QPointer<ProjectStore> self(this);
    // The guard is set only after every readiness check has passed.
    beginRun();

    QCoro::Task<std::optional<double>> measuring = m_pipeline.audioDurationSeconds(audioPath);
    const std::optional<double> measured = co_await std::move(measuring);
    // If the store went away during measurement, the run returns false without touching members.
    if (!self)
        co_return false;
    if (measured)
        setImportedAudioDurationSeconds(*measured);

    // The chart name is used, or a title derived from the audio file name when the name is empty.
    const QString title = m_chartName.isEmpty() ? ImportNames::draftTitle(audioURL.fileName()) : m_chartName;
    setProgressStep(1);
    setStatus(QStringLiteral("Preparing your audio"));
    setIsUploading(true);
    setProgressStep(1);
    setStatus(QStringLiteral("Uploading your audio"));
    // The kind of this run: also what the kind file and the record say, whatever the wizard
    // shows by the time the render returns.
    const SheetKind kind = m_selectedKind;
    const bool bassChords = m_detectBassChords;

    // A report that arrives after the render returned must not overwrite the saving texts.
    auto listening = std::make_shared<bool>(true);
    // The callback holds a QPointer and a shared flag rather than the store itself, so a report
    // that comes after destruction or after the render does nothing.
    EngineProgressFn onReport = [self, listening](const EngineProgress &report) {
        if (self && *listening)
            self->applyEngineReport(report);
    };

    RenderedSheet sheet;
    ImportPipeline::SavedSheet saved;
    try {
        if (kind == SheetKind::drums)
            failRender(QStringLiteral("This transcription will be available soon"));
        QCoro::Task<RenderedSheet> rendering =
            m_engine->renderVelora(audioPath, title, sheetType(kind), bassChords, onReport);
        sheet = co_await std::move(rendering);
        *listening = false;
        if (!self)
            co_return false;

        setIsUploading(false);
        // The bar shows at least 0.96 while saving and never moves back.
        setUploadProgress(std::max(m_uploadProgress, 0.96));
        setProgressStep(5);
        setStatus(QStringLiteral("Saving your chart"));
        saved = m_pipeline.saveSheet(sheet, title, savePath);
    } catch (...) {
        *listening = false;
        if (!self)
            co_return false;
        // Engine errors, the drums refusal and save failures all end the run here, with the
        // described error as the status and the guard cleared.
        setStatus(describe(std::current_exception()));
        finishRun();
        co_return false;
    }

    // The kind file records the kind captured for this run, not the one the wizard shows now.
    ImportPipeline::writeKindFile(saved.folder, kind);
    setProgressStep(5);
    setStatus(QStringLiteral("Adding the final details"));
    const ImportPipeline::ProjectCopies copies =
        ImportPipeline::copyProjectFiles(saved.folder, title, audioURL, sheet);
    // Metadata is read from the copied metronome and chords files and from the saved score; it
    // brands the score and fills the record.
    const ProjectMetadata metadata = ProjectScanner::metadata(copies.metro, copies.chords, saved.mscxPath);
    m_pipeline.brandScore(saved.mscxPath, title, metadata);
    setProgressStep(5);
    setUploadProgress(1.0);

    const BrizProject record =
        m_pipeline.record(saved, copies, title, kind, metadata, m_importedAudioDurationSeconds);
    QCoro::Task<> printing = m_pipeline.writeProjectPDF(record);
    // The PDF of the record is written before the record is published.
    co_await std::move(printing);
    if (!self)
        co_return false;
    publishTranscription(record);
    co_return true;
}

// Engine requests

QCoro::Task<QList<EngineSection>> ProjectStore::analyzeSections(BrizProject project,
                                                                EngineProgressFn progress)
{
    // A pure forward to EngineJobs; no store state changes.
    return m_engineJobs.analyzeSections(std::move(project), std::move(progress));
}

QCoro::Task<std::vector<ProjectStem>> ProjectStore::generateStems(BrizProject project,
                                                                  EngineProgressFn progress)
{
    return m_engineJobs.generateStems(std::move(project), std::move(progress));
}

void ProjectStore::stopEngine()
{
    // The status line changes only when an import is processing; otherwise stopping is silent.
    m_engineJobs.stop();
    if (m_isProcessing)
        setStatus(QStringLiteral("Signed out: the analysis in progress was stopped."));
}

} // namespace brisola
