// The import pipeline of the library store, and its engine requests handed to EngineJobs.
#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"
#include "library/ProjectStore.h"

#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"

#include "engine/EngineError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <exception>
#include <memory>

namespace brisola {

namespace {

[[noreturn]] void failRender(const QString &text)
{
    throw EngineError::renderFailed(text);
}

QString describe(const std::exception_ptr &error)
{
    return errorText(error, QStringLiteral("The chart could not be created"));
}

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

QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void makeFolder(const QString &path)
{
    QString reason;
    if (!LibraryFiles::makePath(path, &reason))
        throw LibraryError(QStringLiteral("Could not create the folder “%1”: %2").arg(path, reason));
}

} // namespace

// Draft

void ProjectStore::pickAudio()
{
    chooseAudio();
}

QCoro::Task<> ProjectStore::chooseAudio()
{
    const std::shared_ptr<FilePanel> panel = m_options.filePanel;
    if (!panel)
        co_return;
    QPointer<ProjectStore> self(this);
    FilePanel::Request request;
    request.kind = FileKind::Audio;
    request.title = QStringLiteral("Choose an audio file");
    request.nameFilters.append(QStringLiteral("Audio (*.wav *.mp3 *.m4a *.aif *.aiff *.caf *.WAV *.MP3 "
                                              "*.M4A *.AIF *.AIFF *.CAF)"));
    QCoro::Task<std::optional<QUrl>> choosing = panel->chooseFile(std::move(request));
    const std::optional<QUrl> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    acceptAudio(*chosen);
}

void ProjectStore::acceptAudio(const QUrl &url)
{
    if (url.isEmpty())
        return;
    const QString fileName = url.fileName();
    if (!ImportNames::isAcceptedAudio(fileName)) {
        setStatus(QStringLiteral("Unsupported format. Use WAV, MP3 or M4A."));
        return;
    }
    setImportedAudioURL(url);
    setImportedAudioDurationSeconds(90.0);
    measureDraftDuration(url.toLocalFile());
    setChartName(ImportNames::draftTitle(fileName));
    setSavePDFURL(QUrl());
    setStatus(QStringLiteral("Audio ready: ") + fileName);
}

QCoro::Task<> ProjectStore::measureDraftDuration(QString path)
{
    QPointer<ProjectStore> self(this);
    QCoro::Task<std::optional<double>> measuring = audioDurationSeconds(path);
    const std::optional<double> seconds = co_await std::move(measuring);
    if (self && seconds)
        setImportedAudioDurationSeconds(*seconds);
}

QCoro::Task<std::optional<double>> ProjectStore::audioDurationSeconds(const QString &path)
{
    if (!m_services.measureDuration || path.isEmpty())
        co_return std::nullopt;
    std::optional<double> seconds;
    try {
        QCoro::Task<std::optional<double>> measuring = m_services.measureDuration(path);
        seconds = co_await std::move(measuring);
    } catch (...) {
        // The wizard goes on without a duration.
        qCWarning(libraryLog).noquote()
            << "Measuring the audio's duration failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
        co_return std::nullopt;
    }
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0))
        co_return std::nullopt;
    co_return seconds;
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
    if (!m_savePDFURL.isEmpty())
        return;
    const QString documents = m_options.documentsFolder.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : m_options.documentsFolder;
    const QString folder = QDir(documents).filePath(QStringLiteral("Brisola"));
    makeFolder(folder);
    const QString name = ImportNames::fileComponent(m_chartName) + QStringLiteral(".pdf");
    setSavePDFURL(QUrl::fromLocalFile(ImportNames::childPath(folder, name)));
}

QString ProjectStore::uniqueLibraryFolder(const QString &name) const
{
    // Written as the scan writes it, so the inserted record's id is the one the next reload gives.
    const QString root = QDir::cleanPath(QFileInfo(m_scanner.defaultRoot).absoluteFilePath());
    const QString slug = ImportNames::slug(name);
    QString candidate = QDir(root).filePath(slug);
    for (int counter = 2; LibraryFiles::exists(candidate); ++counter)
        candidate = QDir(root).filePath(slug + u'-' + QString::number(counter));
    return candidate;
}

// Transcription

void ProjectStore::startTranscription()
{
    runTranscription();
}

QCoro::Task<> ProjectStore::runTranscription()
{
    try {
        prepareDefaultSaveTarget();
    } catch (const LibraryError &error) {
        setStatus(error.text());
        Q_EMIT transcriptionFinished(false);
        co_return;
    }
    QPointer<ProjectStore> self(this);
    QCoro::Task<bool> transcription = transcribe();
    const bool created = co_await std::move(transcription);
    if (self)
        Q_EMIT transcriptionFinished(created);
}

void ProjectStore::applyEngineReport(const EngineProgress &report)
{
    // Upload counts and the engine's status polls interleave: a report of an earlier stage, or of
    // the same stage with less done, is stale and would move what the user sees backwards.
    if (report.step < m_progressStep || (report.step == m_progressStep && report.fraction < m_uploadProgress))
        return;
    setUploadProgress(std::max(m_uploadProgress, report.fraction));
    setProgressStep(std::max(m_progressStep, report.step));
    setStatus(report.status);
    setIsUploading(report.step < 2);
}

void ProjectStore::finishRun()
{
    setIsUploading(false);
    setIsProcessing(false);
    setProgressStep(0);
    m_transcribing = false;
}

bool ProjectStore::readyToTranscribe()
{
    if (m_transcribing)
        return false;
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
    setUploadProgress(0.01);
    setProgressStep(0);
}

ProjectStore::SavedSheet ProjectStore::saveSheet(const RenderedSheet &sheet, const QString &title,
                                                 const QString &savePath)
{
    const QString fileTitle = ImportNames::fileComponent(title);
    SavedSheet saved;
    saved.folder = uniqueLibraryFolder(title);
    makeFolder(saved.folder);
    makeFolder(QFileInfo(savePath).absolutePath());
    saved.pdfPath = ImportNames::childPath(saved.folder, fileTitle + QStringLiteral(".pdf"));
    LibraryFiles::copyReplacing(sheet.pdf, saved.pdfPath);
    saved.mscxPath = ImportNames::childPath(saved.folder, fileTitle + QStringLiteral(".mscx"));
    LibraryFiles::copyReplacing(sheet.mscx, saved.mscxPath);
    if (standardized(savePath) != standardized(saved.pdfPath))
        LibraryFiles::copyReplacing(sheet.pdf, savePath);
    return saved;
}

void ProjectStore::writeKindFile(const QString &folder, SheetKind kind)
{
    // The kind only refines the listing: a folder without the file lists as "Chart", so a failed
    // write is let go.
    static_cast<void>(
        writeFileAtomically(QDir(folder).filePath(QStringLiteral(".brisola-kind")), kind.title().toUtf8()));
}

ProjectStore::ProjectCopies ProjectStore::copyProjectFiles(const QString &folder, const QString &title,
                                                           const QUrl &audioURL, const RenderedSheet &sheet)
{
    // Each of these only adds value: a failure leaves its record field empty.
    const auto copyOptional = [&](const std::optional<QString> &source,
                                  const QString &name) -> std::optional<QString> {
        if (!source)
            return std::nullopt;
        try {
            const QString target = ImportNames::childPath(folder, name);
            LibraryFiles::copyReplacing(*source, target);
            return target;
        } catch (const LibraryError &) {
            return std::nullopt;
        }
    };
    const QString fileTitle = ImportNames::fileComponent(title);
    ProjectCopies copies;
    copies.audio = copyOptional(audioURL.toLocalFile(), audioURL.fileName());
    copies.chords = copyOptional(sheet.chords, fileTitle + QStringLiteral(" Chords.txt"));
    copies.metro = copyOptional(sheet.metro, fileTitle + QStringLiteral(" Metro.json"));
    return copies;
}

void ProjectStore::brandScore(const QString &mscxPath, const QString &title, const ProjectMetadata &metadata)
{
    if (!m_services.brandScore)
        return;
    try {
        const std::optional<int> bpm =
            metadata.bpm ? std::optional<int>(static_cast<int>(*metadata.bpm)) : std::nullopt;
        m_services.brandScore(mscxPath, title, bpm);
    } catch (...) {
        // The engine's score stays as it came.
        qCWarning(libraryLog).noquote()
            << "Branding the score failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
}

BrizProject ProjectStore::transcriptionRecord(const SavedSheet &saved, const ProjectCopies &copies,
                                              const QString &title, SheetKind kind,
                                              const ProjectMetadata &metadata) const
{
    const auto url = [](const std::optional<QString> &path) {
        return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
    };
    BrizProject record;
    record.id = saved.folder;
    record.title = title;
    record.artist = ProjectScanner::artist();
    record.created = now();
    record.genre = kind.title();
    record.bpm = metadata.bpm;
    record.key = metadata.key;
    record.duration =
        metadata.duration ? metadata.duration : std::optional<double>(m_importedAudioDurationSeconds);
    record.audioURL = url(copies.audio);
    record.folderURL = QUrl::fromLocalFile(saved.folder);
    record.pdfURL = QUrl::fromLocalFile(saved.pdfPath);
    record.mscxURL = QUrl::fromLocalFile(saved.mscxPath);
    record.chordsURL = url(copies.chords);
    record.metroURL = url(copies.metro);
    return record;
}

void ProjectStore::publishTranscription(const BrizProject &record)
{
    std::vector<BrizProject> library = projects();
    // A reload while the chart printed may have listed the new folder already.
    std::erase_if(library, [&](const BrizProject &project) { return project.id == record.id; });
    library.insert(library.begin(), record);
    setProjects(std::move(library));
    setSelectedID(record.id);
    setPendingReaderProjectID(record.id);
    setStatus(QStringLiteral("Your chart is ready"));
    finishRun();
}

QCoro::Task<bool> ProjectStore::transcribe()
{
    if (!readyToTranscribe())
        co_return false;
    const QUrl audioURL = m_importedAudioURL;
    const QString audioPath = audioURL.toLocalFile();
    const QString savePath = m_savePDFURL.toLocalFile();

    QPointer<ProjectStore> self(this);
    beginRun();

    QCoro::Task<std::optional<double>> measuring = audioDurationSeconds(audioPath);
    const std::optional<double> measured = co_await std::move(measuring);
    if (!self)
        co_return false;
    if (measured)
        setImportedAudioDurationSeconds(*measured);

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
    EngineProgressFn onReport = [self, listening](const EngineProgress &report) {
        if (self && *listening)
            self->applyEngineReport(report);
    };

    RenderedSheet sheet;
    SavedSheet saved;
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
        setUploadProgress(std::max(m_uploadProgress, 0.96));
        setProgressStep(5);
        setStatus(QStringLiteral("Saving your chart"));
        saved = saveSheet(sheet, title, savePath);
    } catch (...) {
        *listening = false;
        if (!self)
            co_return false;
        setStatus(describe(std::current_exception()));
        finishRun();
        co_return false;
    }

    writeKindFile(saved.folder, kind);
    setProgressStep(5);
    setStatus(QStringLiteral("Adding the final details"));
    const ProjectCopies copies = copyProjectFiles(saved.folder, title, audioURL, sheet);
    const ProjectMetadata metadata = ProjectScanner::metadata(copies.metro, copies.chords, saved.mscxPath);
    brandScore(saved.mscxPath, title, metadata);
    setProgressStep(5);
    setUploadProgress(1.0);

    const BrizProject record = transcriptionRecord(saved, copies, title, kind, metadata);
    if (m_services.writeProjectPDF) {
        try {
            QCoro::Task<void> printing = m_services.writeProjectPDF(record);
            co_await std::move(printing);
        } catch (...) {
            // The engine's PDF stays in place.
            qCWarning(libraryLog).noquote()
                << "Writing the chart PDF failed:"
                << errorText(std::current_exception(), QStringLiteral("unknown error"));
        }
        if (!self)
            co_return false;
    }
    publishTranscription(record);
    co_return true;
}

// Engine requests

QCoro::Task<QList<EngineSection>> ProjectStore::analyzeSections(BrizProject project,
                                                                EngineProgressFn progress)
{
    return m_engineJobs.analyzeSections(std::move(project), std::move(progress));
}

QCoro::Task<std::vector<ProjectStem>> ProjectStore::generateStems(BrizProject project,
                                                                  EngineProgressFn progress)
{
    return m_engineJobs.generateStems(std::move(project), std::move(progress));
}

void ProjectStore::stopEngine()
{
    m_engineJobs.stop();
    if (m_isProcessing)
        setStatus(QStringLiteral("Signed out: the analysis in progress was stopped."));
}

} // namespace brisola
