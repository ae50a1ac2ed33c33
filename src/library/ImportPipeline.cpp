/*
 * Drives an import from a chosen audio file to a listed transcription. Setters publish the draft
 * and the run's progress through change signals; acceptAudio fills the draft, and transcribe
 * checks it, renders through the engine, saves the sheet into a new library folder, then adds the
 * kind file, copies, branding and chart PDF before publishing the record. Each coroutine holds a
 * QPointer to the pipeline and stops after an await once it is gone. m_transcribing, set by
 * beginRun and cleared by finishRun, turns a second run away. Failures up to the save end the run
 * with their text as status.
 */
#include "library/ImportPipeline.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"
#include "library/ImportNames.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryListing.h"
#include "library/ProjectScanner.h"

#include "engine/EngineError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <exception>

namespace brisola {

namespace {

// Absolute, cleaned form of a path, so relative or dotted spellings of one path compare equal in
// saveSheet.
QString standardized(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Common setter body: stores the value and emits the given member signal only when it differs, so
// setting an equal value emits nothing; doubles compare with ==.
template <class T, class Signal>
void assign(ImportPipeline *pipeline, T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(pipeline->*signal)();
}

// Wraps the text in the engine's render-failure error.
[[noreturn]] void failRender(const QString &text)
{
    throw EngineError::renderFailed(text);
}

// The status text for a failed run; the generic sentence is what errorText gets as its fallback.
QString describe(const std::exception_ptr &error)
{
    return errorText(error, QStringLiteral("The chart could not be created"));
}

// The sheet type the engine is asked for: vocal and nashville by name, every other kind as lead.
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

// Creates the folder and its parents; a failure becomes a LibraryError naming the folder and the
// system's reason.
void makeFolder(const QString &path)
{
    QString reason;
    if (!LibraryFiles::makePath(path, &reason))
        throw LibraryError(QStringLiteral("Could not create the folder “%1”: %2").arg(path, reason));
}

} // namespace

ImportPipeline::ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock)
    : ImportPipeline(std::move(libraryRoot), std::move(services), std::move(clock), Links{})
{}

ImportPipeline::ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock,
                               Links links, QObject *parent)
    : QObject(parent), m_libraryRoot(std::move(libraryRoot)), m_services(std::move(services)),
      m_clock(std::move(clock)), m_links(std::move(links))
{}

// Example: documents folder "Docs" and chart name "A/B" give "Docs/Brisola/A-B.pdf", since
// fileComponent turns "/" into "-"; an empty name gives "Chart.pdf". The folder is created before
// childPath checks the name.
QUrl ImportPipeline::defaultSaveTarget(const QString &documentsFolder, const QString &chartName)
{
    const QString folder = QDir(documentsFolder).filePath(QStringLiteral("Brisola"));
    makeFolder(folder);
    const QString name = ImportNames::fileComponent(chartName) + QStringLiteral(".pdf");
    return QUrl::fromLocalFile(ImportNames::childPath(folder, name));
}

QCoro::Task<std::optional<double>> ImportPipeline::audioDurationSeconds(QString path) const
{
    // No probe or no path gives none without calling anything.
    if (!m_services.measureDuration || path.isEmpty())
        co_return std::nullopt;
    std::optional<double> seconds;
    // Exceptions from starting the probe and from awaiting it are both caught here and logged.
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
    // Only a finite, positive length passes: NaN, infinity, 0 and -3 all become none, while 183.4
    // stays.
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0))
        co_return std::nullopt;
    co_return seconds;
}

QString ImportPipeline::uniqueLibraryFolder(const QString &name) const
{
    // Written as the scan writes it, so the inserted record's id is the one the next reload gives.
    const QString root = QDir::cleanPath(QFileInfo(m_libraryRoot).absoluteFilePath());
    const QString slug = ImportNames::slug(name);
    QString candidate = QDir(root).filePath(slug);
    // Tries "<slug>", then "<slug>-2", "<slug>-3"… and returns the first absent one; exists uses
    // lstat, so a plain file or a dangling link of that name also counts as taken. Example: "Blue
    // Moon" with "blue-moon" present gives "blue-moon-2".
    for (int counter = 2; LibraryFiles::exists(candidate); ++counter)
        candidate = QDir(root).filePath(slug + u'-' + QString::number(counter));
    return candidate;
}

// Order: pick and create the library folder, create the save place's parent, copy the PDF and the
// score into the library folder, then copy the PDF to the save place. A LibraryError from any of
// these steps leaves the function.
ImportPipeline::SavedSheet ImportPipeline::saveSheet(const RenderedSheet &sheet, const QString &title,
                                                     const QString &savePath) const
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
    // When the save place is the library PDF itself, the extra copy is skipped rather than
    // replacing the file with itself.
    if (standardized(savePath) != standardized(saved.pdfPath))
        LibraryFiles::copyReplacing(sheet.pdf, savePath);
    return saved;
}

void ImportPipeline::writeKindFile(const QString &folder, SheetKind kind)
{
    // The kind only refines the listing: a folder without the file lists as "Chart", so a failed
    // write is let go.
    static_cast<void>(
        writeFileAtomically(QDir(folder).filePath(QStringLiteral(".brisola-kind")), kind.title().toUtf8()));
}

ImportPipeline::ProjectCopies ImportPipeline::copyProjectFiles(const QString &folder, const QString &title,
                                                               const QUrl &audioURL,
                                                               const RenderedSheet &sheet)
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
    // The audio copy keeps the source's file name; a URL that is not local gives an empty path
    // that cannot be opened, so audio stays empty.
    copies.audio = copyOptional(audioURL.toLocalFile(), audioURL.fileName());
    // Example: title "Blue Moon" gives "Blue Moon Chords.txt" and "Blue Moon Metro.json"; a sheet
    // without these files leaves the fields empty.
    copies.chords = copyOptional(sheet.chords, fileTitle + QStringLiteral(" Chords.txt"));
    copies.metro = copyOptional(sheet.metro, fileTitle + QStringLiteral(" Metro.json"));
    return copies;
}

void ImportPipeline::brandScore(const QString &mscxPath, const QString &title,
                                const ProjectMetadata &metadata) const
{
    if (!m_services.brandScore)
        return;
    try {
        // The tempo is cast to int, so 120.7 is passed as 120; no tempo is passed as none.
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

QCoro::Task<> ImportPipeline::writeProjectPDF(BrizProject record) const
{
    if (!m_services.writeProjectPDF)
        co_return;
    try {
        QCoro::Task<void> printing = m_services.writeProjectPDF(std::move(record));
        co_await std::move(printing);
    } catch (...) {
        // The engine's PDF stays in place.
        qCWarning(libraryLog).noquote()
            << "Writing the chart PDF failed:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
}

BrizProject ImportPipeline::record(const SavedSheet &saved, const ProjectCopies &copies, const QString &title,
                                   SheetKind kind, const ProjectMetadata &metadata,
                                   double draftDuration) const
{
    const auto url = [](const std::optional<QString> &path) {
        return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
    };
    BrizProject record;
    // The id is the library folder path in the form uniqueLibraryFolder builds.
    record.id = saved.folder;
    record.title = title;
    record.artist = ProjectScanner::artist();
    // The injected clock when given, otherwise the current UTC time.
    record.created = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    record.genre = kind.title();
    record.bpm = metadata.bpm;
    record.key = metadata.key;
    // The tempo file's duration wins; without it the draft's, e.g. 90.0 when no measurement ever
    // replaced the initial value.
    record.duration = metadata.duration ? metadata.duration : std::optional<double>(draftDuration);
    // Copies that failed stay none, so their URLs stay empty.
    record.audioURL = url(copies.audio);
    record.folderURL = QUrl::fromLocalFile(saved.folder);
    record.pdfURL = QUrl::fromLocalFile(saved.pdfPath);
    record.mscxURL = QUrl::fromLocalFile(saved.mscxPath);
    record.chordsURL = url(copies.chords);
    record.metroURL = url(copies.metro);
    return record;
}

// Published state

void ImportPipeline::setImportedAudioURL(const QUrl &url)
{
    assign(this, m_importedAudioURL, url, &ImportPipeline::importedAudioURLChanged);
}

void ImportPipeline::setImportedAudioDurationSeconds(double seconds)
{
    assign(this, m_importedAudioDurationSeconds, seconds,
           &ImportPipeline::importedAudioDurationSecondsChanged);
}

void ImportPipeline::setSavePDFURL(const QUrl &url)
{
    assign(this, m_savePDFURL, url, &ImportPipeline::savePDFURLChanged);
}

void ImportPipeline::setChartName(const QString &name)
{
    assign(this, m_chartName, name, &ImportPipeline::chartNameChanged);
}

void ImportPipeline::setSelectedKind(SheetKind kind)
{
    if (m_selectedKind == kind)
        return;
    m_selectedKind = kind;
    Q_EMIT selectedKindChanged();
}

void ImportPipeline::setSelectedKindText(const QString &kind)
{
    if (const std::optional<SheetKind> parsed = SheetKind::fromRawValue(kind))
        setSelectedKind(*parsed);
}

void ImportPipeline::setDetectBassChords(bool on)
{
    assign(this, m_detectBassChords, on, &ImportPipeline::detectBassChordsChanged);
}

void ImportPipeline::setStatus(const QString &status)
{
    assign(this, m_status, status, &ImportPipeline::statusChanged);
}

void ImportPipeline::setIsProcessing(bool on)
{
    assign(this, m_isProcessing, on, &ImportPipeline::isProcessingChanged);
}

void ImportPipeline::setIsUploading(bool on)
{
    assign(this, m_isUploading, on, &ImportPipeline::isUploadingChanged);
}

void ImportPipeline::setUploadProgress(double progress)
{
    assign(this, m_uploadProgress, progress, &ImportPipeline::uploadProgressChanged);
}

void ImportPipeline::setShowComingSoonNotice(bool on)
{
    assign(this, m_showComingSoonNotice, on, &ImportPipeline::showComingSoonNoticeChanged);
}

void ImportPipeline::setProgressStep(int step)
{
    assign(this, m_progressStep, step, &ImportPipeline::progressStepChanged);
}

// Draft

void ImportPipeline::pickAudio()
{
    chooseAudio();
}

QCoro::Task<> ImportPipeline::chooseAudio()
{
    // The local copy of the shared panel keeps it alive across the await even if the pipeline
    // goes.
    const std::shared_ptr<FilePanel> panel = m_links.filePanel;
    if (!panel)
        co_return;
    QPointer<ImportPipeline> self(this);
    FilePanel::Request request;
    request.kind = FileKind::Audio;
    request.title = QStringLiteral("Choose an audio file");
    // Upper-case patterns sit beside the lower-case ones so either case shows in the panel;
    // acceptAudio checks the extension again regardless.
    request.nameFilters.append(QStringLiteral("Audio (*.wav *.mp3 *.m4a *.aif *.aiff *.caf *.WAV *.MP3 "
                                              "*.M4A *.AIF *.AIFF *.CAF)"));
    QCoro::Task<std::optional<QUrl>> choosing = panel->chooseFile(std::move(request));
    const std::optional<QUrl> chosen = co_await std::move(choosing);
    // No choice or a destroyed pipeline ends here without changing the draft.
    if (!self || !chosen)
        co_return;
    acceptAudio(*chosen);
}

void ImportPipeline::acceptAudio(const QUrl &url)
{
    if (url.isEmpty())
        return;
    const QString fileName = url.fileName();
    // A rejected file changes only the status; the previous draft stays.
    if (!ImportNames::isAcceptedAudio(fileName)) {
        setStatus(QStringLiteral("Unsupported format. Use WAV, MP3 or M4A."));
        return;
    }
    setImportedAudioURL(url);
    // Sets 90 seconds, which the measurement below replaces when it returns a usable length; a
    // failed measurement leaves 90.
    setImportedAudioDurationSeconds(90.0);
    measureDraftDuration(url.toLocalFile());
    setChartName(ImportNames::draftTitle(fileName));
    // Clearing the save place lets prepareDefaultSaveTarget derive a fresh one from the new chart
    // name.
    setSavePDFURL(QUrl());
    setStatus(QStringLiteral("Audio ready: ") + fileName);
}

QCoro::Task<> ImportPipeline::measureDraftDuration(QString path)
{
    QPointer<ImportPipeline> self(this);
    QCoro::Task<std::optional<double>> measuring = audioDurationSeconds(path);
    const std::optional<double> seconds = co_await std::move(measuring);
    if (self && seconds)
        setImportedAudioDurationSeconds(*seconds);
}

// Clears the draft and the progress; the selected kind, the bass-chord choice and the processing
// flag are left as they are.
void ImportPipeline::resetImportDraft()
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

void ImportPipeline::prepareDefaultSaveTarget()
{
    // An existing choice is kept; the default is only filled in when none is set.
    if (!m_savePDFURL.isEmpty())
        return;
    // The linked documents folder when given, otherwise the system's Documents location.
    const QString documents = m_links.documentsFolder.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : m_links.documentsFolder;
    setSavePDFURL(defaultSaveTarget(documents, m_chartName));
}

// Run

void ImportPipeline::startTranscription()
{
    runTranscription();
}

QCoro::Task<> ImportPipeline::runTranscription()
{
    // Only a LibraryError from the default save place is caught; it ends the attempt before any
    // run state changes.
    try {
        prepareDefaultSaveTarget();
    } catch (const LibraryError &error) {
        setStatus(error.text());
        Q_EMIT transcriptionFinished(false);
        co_return;
    }
    QPointer<ImportPipeline> self(this);
    QCoro::Task<bool> transcription = transcribe();
    const bool created = co_await std::move(transcription);
    if (self)
        Q_EMIT transcriptionFinished(created);
}

void ImportPipeline::applyEngineReport(const EngineProgress &report)
{
    // Upload counts and the engine's status polls interleave: a report of an earlier stage, or of
    // the same stage with less done, is stale and would move what the user sees backwards.
    if (report.step < m_progressStep || (report.step == m_progressStep && report.fraction < m_uploadProgress))
        return;
    // Example: at step 2 with 0.5 done, a step-3 report of 0.1 passes the check, keeps progress at
    // 0.5 and moves to step 3; a step-2 report of 0.4 was already turned away above.
    setUploadProgress(std::max(m_uploadProgress, report.fraction));
    setProgressStep(std::max(m_progressStep, report.step));
    setStatus(report.status);
    // Steps 0 and 1 show as uploading, later steps do not.
    setIsUploading(report.step < 2);
}

// Leaves the status alone, so each caller sets its final text first; upload progress is not reset
// here.
void ImportPipeline::finishRun()
{
    setIsUploading(false);
    setIsProcessing(false);
    setProgressStep(0);
    m_transcribing = false;
}

bool ImportPipeline::readyToTranscribe()
{
    // A second call during a run is turned away without touching the status.
    if (m_transcribing)
        return false;
    // Drums is checked before the audio, so choosing drums shows the coming-soon notice even
    // without a file.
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

// The guard is set here, before transcribe's first await, so a call during the duration
// measurement already finds a run.
void ImportPipeline::beginRun()
{
    m_transcribing = true;
    setIsProcessing(true);
    setIsUploading(false);
    setUploadProgress(0.01);
    setProgressStep(0);
}

void ImportPipeline::publishTranscription(const BrizProject &record)
{
    if (m_links.listing)
        m_links.listing->publish(record);
    setStatus(QStringLiteral("Your chart is ready"));
    finishRun();
}

QCoro::Task<bool> ImportPipeline::transcribe()
{
    if (!readyToTranscribe())
        co_return false;
    // Audio and save place are read once here, so edits to them while the run awaits do not reach
    // this run.
    const QUrl audioURL = m_importedAudioURL;
    const QString audioPath = audioURL.toLocalFile();
    const QString savePath = m_savePDFURL.toLocalFile();

    QPointer<ImportPipeline> self(this);
    beginRun();

    QCoro::Task<std::optional<double>> measuring = audioDurationSeconds(audioPath);
    const std::optional<double> measured = co_await std::move(measuring);
    if (!self)
        co_return false;
    // The measured length replaces the draft's; it later reaches the record as draftDuration.
    if (measured)
        setImportedAudioDurationSeconds(*measured);

    // Read after the first await; an empty chart name falls back to the file's draft title, e.g. "
    // Take 1.mp3" gives "Take 1".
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
    // The callback holds the QPointer and a shared flag by value, so a report after the pipeline
    // is gone or after the render returned does nothing; the flag lives as long as the engine
    // keeps the callback.
    EngineProgressFn onReport = [self, listening](const EngineProgress &report) {
        if (self && *listening)
            self->applyEngineReport(report);
    };

    // Declared outside the try so the steps after it can use the rendered and saved files.
    RenderedSheet sheet;
    SavedSheet saved;
    try {
        // These checks throw inside the try, so their text reaches the status through the same
        // catch as an engine failure.
        if (kind == SheetKind::drums)
            failRender(QStringLiteral("This transcription will be available soon"));
        if (!m_links.engine)
            failRender(QStringLiteral("The analysis engine is not available."));
        QCoro::Task<RenderedSheet> rendering =
            m_links.engine->renderVelora(audioPath, title, sheetType(kind), bassChords, onReport);
        sheet = co_await std::move(rendering);
        *listening = false;
        if (!self)
            co_return false;

        setIsUploading(false);
        // 0.96 is a floor; a higher progress already reported is kept.
        setUploadProgress(std::max(m_uploadProgress, 0.96));
        setProgressStep(5);
        setStatus(QStringLiteral("Saving your chart"));
        // Saving is still inside the try: its LibraryError ends the run with that text and no
        // record.
        saved = saveSheet(sheet, title, savePath);
    } catch (...) {
        *listening = false;
        if (!self)
            co_return false;
        setStatus(describe(std::current_exception()));
        finishRun();
        co_return false;
    }

    // The steps from here sit outside the try and are written to let their own failures go.
    writeKindFile(saved.folder, kind);
    setProgressStep(5);
    setStatus(QStringLiteral("Adding the final details"));
    const ProjectCopies copies = copyProjectFiles(saved.folder, title, audioURL, sheet);
    // Metadata is read from the copied tempo and chord files and the saved score; a copy that
    // failed passes none.
    const ProjectMetadata metadata = ProjectScanner::metadata(copies.metro, copies.chords, saved.mscxPath);
    brandScore(saved.mscxPath, title, metadata);
    setProgressStep(5);
    setUploadProgress(1.0);

    // The duration argument is the member as it stands now, updated by the measurement at the
    // start of the run.
    const BrizProject finished = record(saved, copies, title, kind, metadata, m_importedAudioDurationSeconds);
    QCoro::Task<> printing = writeProjectPDF(finished);
    co_await std::move(printing);
    // A pipeline destroyed during the PDF step returns false and publishes nothing, though the
    // library folder is already written.
    if (!self)
        co_return false;
    publishTranscription(finished);
    co_return true;
}

} // namespace brisola
