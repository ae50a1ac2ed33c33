#pragma once

#include "chart/BrizProject.h"
#include "chart/SheetKind.h"
#include "engine/RenderedSheet.h"
#include "library/EngineService.h"
#include "library/FilePanel.h"
#include "library/ImportServices.h"
#include "library/ProjectMetadata.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brisola {

class LibraryListing;

// The import, from the chosen audio to the finished transcription's record: the draft (audio, name,
// kind, save place), the run through the engine with its progress, the library's one status line
// that reports it, and the file steps of the run (the default save place, the duration, the library
// folder and the copies in it, the kind file, the branding and the chart PDF). A finished
// transcription is published into the listing.
// Threads: main thread only. The run is a coroutine that resumes on the main thread after each
// await and stops there when the pipeline is gone; the duration is measured by the given service
// (on a pool thread in the application), handed back as the awaited value.
class ImportPipeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The import pipeline belongs to the library store.")

public:
    struct SavedSheet {
        QString folder;
        QString pdfPath;
        QString mscxPath;
    };
    struct ProjectCopies {
        std::optional<QString> audio;
        std::optional<QString> chords;
        std::optional<QString> metro;
    };
    // What a run needs beyond the file steps.
    struct Links {
        EngineService *engine = nullptr;      // renders the chart; none: a run fails
        LibraryListing *listing = nullptr;    // receives the finished transcription; none: not listed
        std::shared_ptr<FilePanel> filePanel; // none: pickAudio does nothing
        QString documentsFolder;              // empty: the user's Documents folder
    };

    // An empty clock is the system clock. Without links the file steps work and a run fails.
    ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock);
    ImportPipeline(QString libraryRoot, ImportServices services, std::function<QDateTime()> clock,
                   Links links, QObject *parent = nullptr);

    // The draft and the run's progress, published.
    QUrl importedAudioURL() const { return m_importedAudioURL; }
    void setImportedAudioURL(const QUrl &url);
    double importedAudioDurationSeconds() const { return m_importedAudioDurationSeconds; }
    void setImportedAudioDurationSeconds(double seconds);
    QUrl savePDFURL() const { return m_savePDFURL; }
    void setSavePDFURL(const QUrl &url);
    QString chartName() const { return m_chartName; }
    void setChartName(const QString &name);
    SheetKind selectedKind() const { return m_selectedKind; }
    void setSelectedKind(SheetKind kind);
    // The kind by its text value; text that names no kind changes nothing.
    QString selectedKindText() const { return m_selectedKind.rawValue(); }
    void setSelectedKindText(const QString &kind);
    bool detectBassChords() const { return m_detectBassChords; }
    void setDetectBassChords(bool on);
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool isProcessing() const { return m_isProcessing; }
    void setIsProcessing(bool on);
    bool isUploading() const { return m_isUploading; }
    void setIsUploading(bool on);
    double uploadProgress() const { return m_uploadProgress; }
    void setUploadProgress(double progress);
    bool showComingSoonNotice() const { return m_showComingSoonNotice; }
    void setShowComingSoonNotice(bool on);
    int progressStep() const { return m_progressStep; }
    void setProgressStep(int step);

    // The draft. acceptAudio takes an empty URL as none.
    void pickAudio();
    void acceptAudio(const QUrl &url);
    void resetImportDraft();
    // Gives savePDFURL its default ("Brisola/<chart name>.pdf" in Documents) when it is empty.
    // Throws LibraryError when that folder cannot be created.
    void prepareDefaultSaveTarget();
    // Audio to finished transcription through the engine; true when a transcription was created.
    // Never throws. A call while one runs returns false at once.
    QCoro::Task<bool> transcribe();
    // The import wizard's upload action: prepareDefaultSaveTarget(), showing its error as status
    // and stopping there, then transcribe(); its outcome is transcriptionFinished.
    void startTranscription();

    // The file steps of a run.
    // "Brisola/<chart name>.pdf" in the documents folder, whose "Brisola" folder is created.
    // Throws LibraryError when it cannot be.
    static QUrl defaultSaveTarget(const QString &documentsFolder, const QString &chartName);
    // The audio's length in seconds; none without a probe, on its failure, or for no positive length.
    QCoro::Task<std::optional<double>> audioDurationSeconds(QString path) const;
    // A library folder named for the title that does not exist yet ("<slug>", "<slug>-2"…).
    QString uniqueLibraryFolder(const QString &name) const;
    // The engine's PDF and score into a new library folder, and the PDF also to the save place.
    // Throws LibraryError.
    SavedSheet saveSheet(const RenderedSheet &sheet, const QString &title, const QString &savePath) const;
    // Each of these only adds value to an import: a failure is let go.
    static void writeKindFile(const QString &folder, SheetKind kind);
    static ProjectCopies copyProjectFiles(const QString &folder, const QString &title, const QUrl &audioURL,
                                          const RenderedSheet &sheet);
    void brandScore(const QString &mscxPath, const QString &title, const ProjectMetadata &metadata) const;
    QCoro::Task<> writeProjectPDF(BrizProject record) const;
    // The new transcription; the draft's duration stands in when the tempo file gives none.
    BrizProject record(const SavedSheet &saved, const ProjectCopies &copies, const QString &title,
                       SheetKind kind, const ProjectMetadata &metadata, double draftDuration) const;

Q_SIGNALS:
    void importedAudioURLChanged();
    void importedAudioDurationSecondsChanged();
    void savePDFURLChanged();
    void chartNameChanged();
    void selectedKindChanged();
    void detectBassChordsChanged();
    void statusChanged();
    void isProcessingChanged();
    void isUploadingChanged();
    void uploadProgressChanged();
    void showComingSoonNoticeChanged();
    void progressStepChanged();
    void transcriptionFinished(bool created);

private:
    QCoro::Task<> chooseAudio();
    QCoro::Task<> measureDraftDuration(QString path);
    QCoro::Task<> runTranscription();
    void applyEngineReport(const EngineProgress &report);
    bool readyToTranscribe();
    void beginRun();
    void publishTranscription(const BrizProject &record);
    void finishRun();

    QString m_libraryRoot;
    ImportServices m_services;
    std::function<QDateTime()> m_clock;
    Links m_links;
    bool m_transcribing = false;

    QUrl m_importedAudioURL;
    double m_importedAudioDurationSeconds = 90.0;
    QUrl m_savePDFURL;
    QString m_chartName;
    SheetKind m_selectedKind = SheetKind::velora;
    bool m_detectBassChords = true;
    QString m_status = QStringLiteral("Ready to create your chart");
    bool m_isProcessing = false;
    bool m_isUploading = false;
    double m_uploadProgress = 0;
    bool m_showComingSoonNotice = false;
    int m_progressStep = 0;
};

} // namespace brisola
