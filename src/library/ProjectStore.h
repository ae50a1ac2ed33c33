#pragma once

#include "chart/BrizCollection.h"
#include "chart/BrizProject.h"
#include "chart/ProjectStem.h"
#include "chart/SheetKind.h"
#include "library/CollectionListModel.h"
#include "library/EngineJobs.h"
#include "library/EngineService.h"
#include "library/FilePanel.h"
#include "library/ImportPipeline.h"
#include "library/ImportServices.h"
#include "library/LibraryListing.h"
#include "library/ProjectFolders.h"
#include "library/ProjectListModel.h"
#include "library/ProjectScanner.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisola {

// The one library store of the application, on the main thread: the transcriptions found on disk,
// the user's project folders, the library's selections and filters, the import draft and its
// progress, and the one status line. It owns the engine service through which all engine work of
// the application goes. The application builds it once:
//   ProjectStore(ProjectScanner{ProjectScanner::standardRoot()}, std::make_unique<EngineClientService>())
// and it reads nothing from disk until the first reload().
// The store is the façade the views bind to; the state and the work are its collaborators':
// LibraryListing (the listed transcriptions and folders, the filters and selections, and the lists
// derived from them), ProjectFolders (folder edits and the project-folders file), ImportPipeline
// (the import draft, its run and the status line) and EngineJobs (the section and stem requests).
// Its published members forward to them, and a screen that needs one of them alone takes that one.
// Threads: every member runs on the main thread. The import, section and stem requests are
// coroutines that resume on the main thread after each await and stop there when the store is gone;
// only the audio duration is measured on a pool thread, handed back as the awaited value.
//
// In QML an absent optional reads as an empty string or URL; kinds read as their text values
// ("Chart", "Vocal Chart"...), the selected project folder id as upper-case UUID text.
class ProjectStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library store is created once by the application.")

    Q_PROPERTY(brisola::ProjectListModel *projects READ projectsModel NOTIFY projectsChanged)
    Q_PROPERTY(QString selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QString selectedCollectionID READ selectedCollectionIDText WRITE setSelectedCollectionIDText
                   NOTIFY selectedCollectionIDChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selectedFilter READ selectedFilterText WRITE setSelectedFilterText NOTIFY
                   selectedFilterChanged)
    Q_PROPERTY(
        QUrl importedAudioURL READ importedAudioURL WRITE setImportedAudioURL NOTIFY importedAudioURLChanged)
    Q_PROPERTY(double importedAudioDurationSeconds READ importedAudioDurationSeconds WRITE
                   setImportedAudioDurationSeconds NOTIFY importedAudioDurationSecondsChanged)
    Q_PROPERTY(QUrl savePDFURL READ savePDFURL WRITE setSavePDFURL NOTIFY savePDFURLChanged)
    Q_PROPERTY(QString chartName READ chartName WRITE setChartName NOTIFY chartNameChanged)
    Q_PROPERTY(QString draftProjectName READ draftProjectName WRITE setDraftProjectName NOTIFY
                   draftProjectNameChanged)
    Q_PROPERTY(QUrl draftProjectCoverURL READ draftProjectCoverURL WRITE setDraftProjectCoverURL NOTIFY
                   draftProjectCoverURLChanged)
    Q_PROPERTY(brisola::CollectionListModel *userProjects READ userProjectsModel NOTIFY userProjectsChanged)
    Q_PROPERTY(
        QString selectedKind READ selectedKindText WRITE setSelectedKindText NOTIFY selectedKindChanged)
    Q_PROPERTY(
        bool detectBassChords READ detectBassChords WRITE setDetectBassChords NOTIFY detectBassChordsChanged)
    // The pipeline's state: the store alone changes it, the screens only show it.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // Why the last save of the project folders failed; empty once a save succeeds.
    Q_PROPERTY(QString foldersError READ foldersError NOTIFY foldersErrorChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(bool showComingSoonNotice READ showComingSoonNotice WRITE setShowComingSoonNotice NOTIFY
                   showComingSoonNoticeChanged)
    Q_PROPERTY(int progressStep READ progressStep NOTIFY progressStepChanged)
    Q_PROPERTY(QString pendingReaderProjectID READ pendingReaderProjectID WRITE setPendingReaderProjectID
                   NOTIFY pendingReaderProjectIDChanged)

    // Derived from the values above; re-announced whenever they change.
    Q_PROPERTY(
        brisola::ProjectListModel *filteredProjects READ filteredProjectsModel NOTIFY filteredProjectsChanged)
    Q_PROPERTY(brisola::CollectionListModel *collections READ collectionsModel NOTIFY collectionsChanged)
    Q_PROPERTY(QVariantMap selectedCollection READ selectedCollectionMap NOTIFY selectedCollectionChanged)
    Q_PROPERTY(brisola::ProjectListModel *selectedCollectionProjects READ selectedCollectionProjectsModel
                   NOTIFY selectedCollectionProjectsChanged)
    Q_PROPERTY(
        bool canEditSelectedCollection READ canEditSelectedCollection NOTIFY canEditSelectedCollectionChanged)
    // The collaborators, for the screen models that need one of them alone.
    Q_PROPERTY(brisola::LibraryListing *listing READ listing CONSTANT)
    Q_PROPERTY(brisola::ImportPipeline *importPipeline READ importPipeline CONSTANT)

public:
    struct Options {
        QString projectFoldersPath;           // empty: ProjectFoldersFile::standardPath()
        std::function<QDateTime()> clock;     // empty: the system clock
        std::shared_ptr<FilePanel> filePanel; // empty: pick actions do nothing
        ImportServices importServices;        // empty steps are skipped
        QString documentsFolder;              // empty: the user's Documents folder
    };

    ProjectStore(ProjectScanner scanner, std::unique_ptr<EngineService> engine, QObject *parent = nullptr);
    ProjectStore(ProjectScanner scanner, std::unique_ptr<EngineService> engine, Options options,
                 QObject *parent = nullptr);
    ~ProjectStore() override;

    // The id of the synthesized "Local library" folder; never stored.
    static QUuid localLibraryID();

    const ProjectScanner &scanner() const { return m_scanner; }
    EngineService *engine() const { return m_engine.get(); }
    // The collaborators; each lives as long as the store.
    LibraryListing *listing() const { return m_listing.get(); }
    ImportPipeline *importPipeline() const { return m_pipeline.get(); }
    EngineJobs *engineJobs() const { return m_engineJobs.get(); }
    QString projectFoldersPath() const { return m_folders.path(); }

    // Published state.
    const std::vector<BrizProject> &projects() const { return m_listing->projects(); }
    // The transcription with this id, as a copy; none when the library does not hold it.
    std::optional<BrizProject> project(const QString &id) const;
    // The panel the application supplies; empty in a store made without one.
    std::shared_ptr<FilePanel> filePanel() const { return m_options.filePanel; }
    void setProjects(std::vector<BrizProject> projects);
    QString selectedID() const { return m_listing->selectedID(); }
    void setSelectedID(const QString &id);
    std::optional<QUuid> selectedCollectionID() const { return m_listing->selectedCollectionID(); }
    void setSelectedCollectionID(const std::optional<QUuid> &id);
    QString query() const { return m_listing->query(); }
    void setQuery(const QString &query);
    std::optional<SheetKind> selectedFilter() const { return m_listing->selectedFilter(); }
    void setSelectedFilter(std::optional<SheetKind> kind);
    QUrl importedAudioURL() const { return m_pipeline->importedAudioURL(); }
    void setImportedAudioURL(const QUrl &url);
    double importedAudioDurationSeconds() const { return m_pipeline->importedAudioDurationSeconds(); }
    void setImportedAudioDurationSeconds(double seconds);
    QUrl savePDFURL() const { return m_pipeline->savePDFURL(); }
    void setSavePDFURL(const QUrl &url);
    QString chartName() const { return m_pipeline->chartName(); }
    void setChartName(const QString &name);
    QString draftProjectName() const { return m_draftProjectName; }
    void setDraftProjectName(const QString &name);
    QUrl draftProjectCoverURL() const { return m_draftProjectCoverURL; }
    void setDraftProjectCoverURL(const QUrl &url);
    const std::vector<BrizCollection> &userProjects() const { return m_listing->userFolders(); }
    void setUserProjects(std::vector<BrizCollection> folders);
    SheetKind selectedKind() const { return m_pipeline->selectedKind(); }
    void setSelectedKind(SheetKind kind);
    bool detectBassChords() const { return m_pipeline->detectBassChords(); }
    void setDetectBassChords(bool on);
    QString status() const { return m_pipeline->status(); }
    void setStatus(const QString &status);
    bool isProcessing() const { return m_pipeline->isProcessing(); }
    void setIsProcessing(bool on);
    bool isUploading() const { return m_pipeline->isUploading(); }
    void setIsUploading(bool on);
    double uploadProgress() const { return m_pipeline->uploadProgress(); }
    void setUploadProgress(double progress);
    bool showComingSoonNotice() const { return m_pipeline->showComingSoonNotice(); }
    void setShowComingSoonNotice(bool on);
    int progressStep() const { return m_pipeline->progressStep(); }
    void setProgressStep(int step);
    QString pendingReaderProjectID() const { return m_listing->pendingReaderProjectID(); }
    void setPendingReaderProjectID(const QString &id);

    // Derived values, computed from the published state.
    std::vector<BrizProject> filteredProjects() const;
    std::vector<BrizCollection> collections() const;
    std::optional<BrizCollection> selectedCollection() const;
    std::vector<BrizProject> selectedCollectionProjects() const;
    bool canEditSelectedCollection() const;

    // Reads the project-folders file, then rescans the library.
    Q_INVOKABLE void reload();

    // Project folders.
    Q_INVOKABLE void pickProjectCover();
    Q_INVOKABLE void createProject();
    Q_INVOKABLE void deleteSelectedCollection();
    void toggle(const BrizProject &project, const BrizCollection &folder);
    void remove(const BrizProject &project, const BrizCollection &folder);
    // The same two by ids, for the views.
    Q_INVOKABLE void toggle(const QString &projectID, const QString &folderID);
    Q_INVOKABLE void remove(const QString &projectID, const QString &folderID);
    // A user folder's new name, trimmed; a blank name only sets the status.
    Q_INVOKABLE void renameCollection(const QString &folderID, const QString &name);
    // A user folder's cover from a local image file: the image is copied beside the project-folders
    // file (written aside, then renamed into place) and the folder points at the copy. A file
    // that is not local or does not decode leaves the cover as it was and says so in the status.
    Q_INVOKABLE void setCollectionCover(const QString &folderID, const QUrl &image);
    // Asks the file panel for a new cover of a folder; a choice is reported by
    // collectionCoverPicked, for the asker to set.
    Q_INVOKABLE void pickCollectionCover(const QString &folderID);
    QString foldersError() const { return m_foldersError; }

    // Import draft and pipeline. acceptAudio takes an empty URL as none.
    Q_INVOKABLE void pickAudio();
    Q_INVOKABLE void acceptAudio(const QUrl &url);
    Q_INVOKABLE void resetImportDraft();
    // Gives savePDFURL its default ("Brisola/<chart name>.pdf" in Documents) when it is empty.
    // Throws LibraryError when that folder cannot be created.
    void prepareDefaultSaveTarget();
    // Audio to finished transcription through the engine; true when a transcription was created.
    // Never throws. A call while one runs returns false at once.
    QCoro::Task<bool> transcribe();
    // The import wizard's upload action for the views: prepareDefaultSaveTarget(), showing its
    // error as status and stopping there, then transcribe(); its outcome is transcriptionFinished.
    Q_INVOKABLE void startTranscription();

    // Engine requests for an existing transcription. They publish nothing: progress goes to the
    // callback on the main thread, results and failures to the caller.
    QCoro::Task<QList<EngineSection>> analyzeSections(BrizProject project, EngineProgressFn progress);
    // Stores every stem as "Stems/<name>.wav" in the transcription folder and returns the four
    // known stems found there.
    QCoro::Task<std::vector<ProjectStem>> generateStems(BrizProject project, EngineProgressFn progress);
    // Stops the engine without waiting; a running import is not cancelled.
    Q_INVOKABLE void stopEngine();

    // QML forms of the typed values.
    ProjectListModel *projectsModel() const { return m_listing->projectsModel(); }
    ProjectListModel *filteredProjectsModel() const { return m_listing->filteredProjectsModel(); }
    CollectionListModel *userProjectsModel() const { return m_listing->userFoldersModel(); }
    CollectionListModel *collectionsModel() const { return m_listing->collectionsModel(); }
    ProjectListModel *selectedCollectionProjectsModel() const
    {
        return m_listing->selectedCollectionProjectsModel();
    }
    QVariantMap selectedCollectionMap() const;
    QString selectedCollectionIDText() const;
    void setSelectedCollectionIDText(const QString &id);
    QString selectedFilterText() const;
    void setSelectedFilterText(const QString &kind);
    QString selectedKindText() const { return m_pipeline->selectedKindText(); }
    void setSelectedKindText(const QString &kind);

Q_SIGNALS:
    void projectsChanged();
    void selectedIDChanged();
    void selectedCollectionIDChanged();
    void queryChanged();
    void selectedFilterChanged();
    void importedAudioURLChanged();
    void importedAudioDurationSecondsChanged();
    void savePDFURLChanged();
    void chartNameChanged();
    void draftProjectNameChanged();
    void draftProjectCoverURLChanged();
    void userProjectsChanged();
    void selectedKindChanged();
    void detectBassChordsChanged();
    void statusChanged();
    void foldersErrorChanged();
    void isProcessingChanged();
    void isUploadingChanged();
    void uploadProgressChanged();
    void showComingSoonNoticeChanged();
    void progressStepChanged();
    void pendingReaderProjectIDChanged();
    void filteredProjectsChanged();
    void collectionsChanged();
    void collectionCoverPicked(const QString &folderID, const QUrl &image);
    void selectedCollectionChanged();
    void selectedCollectionProjectsChanged();
    void canEditSelectedCollectionChanged();
    void transcriptionFinished(bool created);

private:
    void forwardSignals();
    void saveProjectFolders();
    void setFoldersError(const QString &error);
    QCoro::Task<> chooseProjectCover();
    QCoro::Task<std::optional<QUrl>> chooseCover();
    QCoro::Task<> chooseCollectionCover(QString folderID);

    ProjectScanner m_scanner;
    std::unique_ptr<EngineService> m_engine;
    Options m_options;
    ProjectFolders m_folders;
    // Children of the store that go before the engine does.
    std::unique_ptr<EngineJobs> m_engineJobs;
    std::unique_ptr<LibraryListing> m_listing;
    std::unique_ptr<ImportPipeline> m_pipeline;

    QString m_draftProjectName;
    QUrl m_draftProjectCoverURL;
    QString m_foldersError;
};

} // namespace brisola
