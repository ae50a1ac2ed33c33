/*
 * ProjectStore is the one object the UI talks to: it owns the scanner, the engine and the options,
 * and passes almost all published state to LibraryListing (projects, user folders, selection,
 * query, filter) and ImportPipeline (import draft, status, progress), re-emitting their change
 * signals as its own. EngineJobs runs engine requests, and m_folders reads and writes the
 * project-folders file. Folder edits follow one path: copy userProjects, change the copy, publish
 * it with setUserProjects, then call saveProjectFolders. The draft project name and cover and the
 * folders error are the only state the store keeps itself.
 */
#include "library/ProjectStore.h"

#include "core/UuidText.h"
#include "library/LibraryError.h"
#include "library/LibraryListing.h"
#include "library/ProjectFoldersFile.h"

#include <QPointer>

#include <algorithm>

namespace brisola {

namespace {

// Writes and emits only on a change, so repeated equal writes do not wake QML bindings; signal is
// a member pointer called on the store.
template <class T, class Signal> void assign(ProjectStore *store, T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(store->*signal)();
}

} // namespace

ProjectStore::ProjectStore(ProjectScanner scanner, std::unique_ptr<EngineService> engine, QObject *parent)
    : ProjectStore(std::move(scanner), std::move(engine), Options{}, parent)
{}

// The pipeline and job runner get raw pointers to the engine and the listing that this store owns,
// so they rely on the store keeping those alive; an empty projectFoldersPath means the standard
// file.
ProjectStore::ProjectStore(ProjectScanner scanner, std::unique_ptr<EngineService> engine, Options options,
                           QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner)), m_engine(std::move(engine)),
      m_options(std::move(options)),
      m_folders(m_options.projectFoldersPath.isEmpty() ? ProjectFoldersFile::standardPath()
                                                       : m_options.projectFoldersPath,
                m_options.clock),
      m_engineJobs(std::make_unique<EngineJobs>(m_engine.get(), this)),
      m_listing(std::make_unique<LibraryListing>(m_options.clock, this)),
      m_pipeline(std::make_unique<ImportPipeline>(
          m_scanner.defaultRoot, m_options.importServices, m_options.clock,
          ImportPipeline::Links{m_engine.get(), m_listing.get(), m_options.filePanel,
                                m_options.documentsFolder},
          this))
{
    // Every change signal of the collaborators reaches QML only through these forwards, so a new
    // property needs a connect here.
    forwardSignals();
}

ProjectStore::~ProjectStore() = default;

void ProjectStore::forwardSignals()
{
    // Signal-to-signal connections: each collaborator change is re-emitted unchanged by the store.
    const LibraryListing *listing = m_listing.get();
    connect(listing, &LibraryListing::projectsChanged, this, &ProjectStore::projectsChanged);
    connect(listing, &LibraryListing::userFoldersChanged, this, &ProjectStore::userProjectsChanged);
    connect(listing, &LibraryListing::selectedIDChanged, this, &ProjectStore::selectedIDChanged);
    connect(listing, &LibraryListing::selectedCollectionIDChanged, this,
            &ProjectStore::selectedCollectionIDChanged);
    connect(listing, &LibraryListing::queryChanged, this, &ProjectStore::queryChanged);
    connect(listing, &LibraryListing::selectedFilterChanged, this, &ProjectStore::selectedFilterChanged);
    connect(listing, &LibraryListing::pendingReaderProjectIDChanged, this,
            &ProjectStore::pendingReaderProjectIDChanged);
    connect(listing, &LibraryListing::filteredProjectsChanged, this, &ProjectStore::filteredProjectsChanged);
    connect(listing, &LibraryListing::collectionsChanged, this, &ProjectStore::collectionsChanged);
    connect(listing, &LibraryListing::selectedCollectionChanged, this,
            &ProjectStore::selectedCollectionChanged);
    connect(listing, &LibraryListing::selectedCollectionProjectsChanged, this,
            &ProjectStore::selectedCollectionProjectsChanged);
    connect(listing, &LibraryListing::canEditSelectedCollectionChanged, this,
            &ProjectStore::canEditSelectedCollectionChanged);

    const ImportPipeline *pipeline = m_pipeline.get();
    connect(pipeline, &ImportPipeline::importedAudioURLChanged, this, &ProjectStore::importedAudioURLChanged);
    connect(pipeline, &ImportPipeline::importedAudioDurationSecondsChanged, this,
            &ProjectStore::importedAudioDurationSecondsChanged);
    connect(pipeline, &ImportPipeline::savePDFURLChanged, this, &ProjectStore::savePDFURLChanged);
    connect(pipeline, &ImportPipeline::chartNameChanged, this, &ProjectStore::chartNameChanged);
    connect(pipeline, &ImportPipeline::selectedKindChanged, this, &ProjectStore::selectedKindChanged);
    connect(pipeline, &ImportPipeline::detectBassChordsChanged, this, &ProjectStore::detectBassChordsChanged);
    connect(pipeline, &ImportPipeline::statusChanged, this, &ProjectStore::statusChanged);
    connect(pipeline, &ImportPipeline::isProcessingChanged, this, &ProjectStore::isProcessingChanged);
    connect(pipeline, &ImportPipeline::isUploadingChanged, this, &ProjectStore::isUploadingChanged);
    connect(pipeline, &ImportPipeline::uploadProgressChanged, this, &ProjectStore::uploadProgressChanged);
    connect(pipeline, &ImportPipeline::showComingSoonNoticeChanged, this,
            &ProjectStore::showComingSoonNoticeChanged);
    connect(pipeline, &ImportPipeline::progressStepChanged, this, &ProjectStore::progressStepChanged);
    connect(pipeline, &ImportPipeline::transcriptionFinished, this, &ProjectStore::transcriptionFinished);
}

QUuid ProjectStore::localLibraryID()
{
    // The built-in collection, which deleteSelectedCollection refuses to remove.
    return LibraryListing::localLibraryID();
}

// Published state, held by the collaborators

void ProjectStore::setProjects(std::vector<BrizProject> projects)
{
    m_listing->setProjects(std::move(projects));
}

std::optional<BrizProject> ProjectStore::project(const QString &id) const
{
    return m_listing->project(id);
}

void ProjectStore::setSelectedID(const QString &id)
{
    m_listing->setSelectedID(id);
}

void ProjectStore::setSelectedCollectionID(const std::optional<QUuid> &id)
{
    m_listing->setSelectedCollectionID(id);
}

void ProjectStore::setQuery(const QString &query)
{
    m_listing->setQuery(query);
}

void ProjectStore::setSelectedFilter(std::optional<SheetKind> kind)
{
    m_listing->setSelectedFilter(kind);
}

void ProjectStore::setImportedAudioURL(const QUrl &url)
{
    m_pipeline->setImportedAudioURL(url);
}

void ProjectStore::setImportedAudioDurationSeconds(double seconds)
{
    m_pipeline->setImportedAudioDurationSeconds(seconds);
}

void ProjectStore::setSavePDFURL(const QUrl &url)
{
    m_pipeline->setSavePDFURL(url);
}

void ProjectStore::setChartName(const QString &name)
{
    m_pipeline->setChartName(name);
}

void ProjectStore::setDraftProjectName(const QString &name)
{
    // The draft is held by the store itself, not by a collaborator.
    assign(this, m_draftProjectName, name, &ProjectStore::draftProjectNameChanged);
}

void ProjectStore::setDraftProjectCoverURL(const QUrl &url)
{
    assign(this, m_draftProjectCoverURL, url, &ProjectStore::draftProjectCoverURLChanged);
}

void ProjectStore::setUserProjects(std::vector<BrizCollection> folders)
{
    m_listing->setUserFolders(std::move(folders));
}

void ProjectStore::setSelectedKind(SheetKind kind)
{
    m_pipeline->setSelectedKind(kind);
}

void ProjectStore::setDetectBassChords(bool on)
{
    m_pipeline->setDetectBassChords(on);
}

void ProjectStore::setStatus(const QString &status)
{
    m_pipeline->setStatus(status);
}

void ProjectStore::setIsProcessing(bool on)
{
    m_pipeline->setIsProcessing(on);
}

void ProjectStore::setIsUploading(bool on)
{
    m_pipeline->setIsUploading(on);
}

void ProjectStore::setUploadProgress(double progress)
{
    m_pipeline->setUploadProgress(progress);
}

void ProjectStore::setShowComingSoonNotice(bool on)
{
    m_pipeline->setShowComingSoonNotice(on);
}

void ProjectStore::setProgressStep(int step)
{
    m_pipeline->setProgressStep(step);
}

void ProjectStore::setPendingReaderProjectID(const QString &id)
{
    m_listing->setPendingReaderProjectID(id);
}

// QML forms

QVariantMap ProjectStore::selectedCollectionMap() const
{
    const std::optional<BrizCollection> &shown = m_listing->shownSelectedCollection();
    // QML gets an empty map when no collection is shown.
    return shown ? CollectionListModel::toVariantMap(*shown) : QVariantMap();
}

QString ProjectStore::selectedCollectionIDText() const
{
    const std::optional<QUuid> id = selectedCollectionID();
    return id ? uuidText(*id) : QString();
}

void ProjectStore::setSelectedCollectionIDText(const QString &id)
{
    // Text that is no UUID selects nothing, like an id that names no folder.
    setSelectedCollectionID(id.isEmpty() ? std::nullopt : parseUuid(id));
}

QString ProjectStore::selectedFilterText() const
{
    const std::optional<SheetKind> filter = selectedFilter();
    return filter ? filter->rawValue() : QString();
}

void ProjectStore::setSelectedFilterText(const QString &kind)
{
    // The filter becomes whatever SheetKind::fromRawValue makes of the text.
    setSelectedFilter(SheetKind::fromRawValue(kind));
}

void ProjectStore::setSelectedKindText(const QString &kind)
{
    m_pipeline->setSelectedKindText(kind);
}

// Derived values

std::vector<BrizProject> ProjectStore::filteredProjects() const
{
    return m_listing->filteredProjects();
}

std::vector<BrizCollection> ProjectStore::collections() const
{
    return m_listing->collections();
}

std::optional<BrizCollection> ProjectStore::selectedCollection() const
{
    return m_listing->selectedCollection();
}

std::vector<BrizProject> ProjectStore::selectedCollectionProjects() const
{
    return m_listing->selectedCollectionProjects();
}

bool ProjectStore::canEditSelectedCollection() const
{
    return m_listing->canEditSelectedCollection();
}

// Reload

void ProjectStore::reload()
{
    // The folders file is read before the scan; when read gives none, the folders already shown
    // stay.
    if (std::optional<std::vector<BrizCollection>> folders = m_folders.read())
        setUserProjects(std::move(*folders));

    std::vector<BrizProject> scanned;
    // A scan failure only sets the status and returns, leaving the previous projects and
    // selections in place.
    try {
        scanned = m_scanner.scan();
    } catch (const LibraryError &error) {
        setStatus(QStringLiteral("Could not read the AI folder: ") + error.text());
        return;
    }
    setProjects(std::move(scanned));
    // Picks the first, newest project only when nothing is selected, so a reload keeps the user's
    // choice.
    if (selectedID().isEmpty() && !projects().empty())
        setSelectedID(projects().front().id);
    // Likewise the first collection is selected only when none is.
    if (!selectedCollectionID()) {
        const std::vector<BrizCollection> all = collections();
        if (!all.empty())
            setSelectedCollectionID(all.front().id);
    }
    setStatus(QStringLiteral("Local library loaded"));
}

// Project folders

void ProjectStore::pickProjectCover()
{
    chooseProjectCover();
}

QCoro::Task<std::optional<QUrl>> ProjectStore::chooseCover()
{
    // The panel outlives the store while it is shown.
    const std::shared_ptr<FilePanel> panel = m_options.filePanel;
    // Without a panel no choice can be made, and the task gives none at once.
    if (!panel)
        co_return std::nullopt;
    FilePanel::Request request;
    request.kind = FileKind::Cover;
    request.title = QString::fromUtf8("Choose a cover image");
    request.nameFilters.append(QString::fromUtf8("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"));
    QCoro::Task<std::optional<QUrl>> choosing = panel->chooseFile(std::move(request));
    co_return co_await std::move(choosing);
}

QCoro::Task<> ProjectStore::chooseProjectCover()
{
    // The store can be destroyed while the panel is open; self is checked after resuming, before
    // any member is touched.
    QPointer<ProjectStore> self(this);
    QCoro::Task<std::optional<QUrl>> choosing = chooseCover();
    const std::optional<QUrl> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    setDraftProjectCoverURL(*chosen);
}

void ProjectStore::pickCollectionCover(const QString &folderID)
{
    chooseCollectionCover(folderID);
}

QCoro::Task<> ProjectStore::chooseCollectionCover(QString folderID)
{
    QPointer<ProjectStore> self(this);
    QCoro::Task<std::optional<QUrl>> choosing = chooseCover();
    const std::optional<QUrl> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    // The choice is only announced; setCollectionCover makes the copy when called with it.
    emit collectionCoverPicked(folderID, *chosen);
}

void ProjectStore::createProject()
{
    // The name is trimmed before the check, so an all-space name is refused too.
    const QString name = m_draftProjectName.trimmed();
    if (name.isEmpty()) {
        setStatus(QStringLiteral("Enter a name for the project"));
        return;
    }
    // An empty draft cover URL means the folder has no cover.
    const BrizCollection folder = m_folders.made(
        name, m_draftProjectCoverURL.isEmpty() ? std::nullopt : std::optional<QUrl>(m_draftProjectCoverURL));
    std::vector<BrizCollection> folders = userProjects();
    // The new folder goes first, is selected, and the draft is cleared before the save, so the
    // listing shows it even if writing fails.
    folders.insert(folders.begin(), folder);
    setUserProjects(std::move(folders));
    setSelectedCollectionID(folder.id);
    setDraftProjectName(QString());
    setDraftProjectCoverURL(QUrl());
    setStatus(QStringLiteral("Project created"));
    saveProjectFolders();
}

void ProjectStore::deleteSelectedCollection()
{
    const std::optional<QUuid> selected = selectedCollectionID();
    // No selection, or the built-in library, leaves everything as it is.
    if (!selected || *selected == localLibraryID())
        return;
    std::vector<BrizCollection> folders = userProjects();
    const QUuid doomed = *selected;
    std::erase_if(folders, [&](const BrizCollection &folder) { return folder.id == doomed; });
    setUserProjects(std::move(folders));
    const std::vector<BrizCollection> all = collections();
    // Selection moves to the first remaining collection, or to none when no collection is left.
    setSelectedCollectionID(all.empty() ? std::nullopt : std::optional(all.front().id));
    saveProjectFolders();
}

void ProjectStore::toggle(const BrizProject &project, const BrizCollection &folder)
{
    toggle(project.id, uuidText(folder.id));
}

void ProjectStore::remove(const BrizProject &project, const BrizCollection &folder)
{
    remove(project.id, uuidText(folder.id));
}

void ProjectStore::toggle(const QString &projectID, const QString &folderID)
{
    std::vector<BrizCollection> folders = userProjects();
    // When m_folders.toggle reports no change, nothing is published or written.
    if (!m_folders.toggle(folders, projectID, folderID))
        return;
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::remove(const QString &projectID, const QString &folderID)
{
    std::vector<BrizCollection> folders = userProjects();
    // Same rule as toggle: no change, no publish and no write.
    if (!ProjectFolders::remove(folders, projectID, folderID))
        return;
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::saveProjectFolders()
{
    std::vector<BrizCollection> folders = userProjects();
    // Folders from a file that has not been read yet are joined in first, and republished when
    // that changed anything, so the file written matches what is shown.
    if (m_folders.joinUnreadFile(folders))
        setUserProjects(std::move(folders));
    // A failure's text goes to foldersError through assign, emitting only when the text differs.
    if (const std::optional<QString> failure = m_folders.write(userProjects()))
        setFoldersError(*failure);
}

void ProjectStore::setFoldersError(const QString &error)
{
    assign(this, m_foldersError, error, &ProjectStore::foldersErrorChanged);
}

void ProjectStore::renameCollection(const QString &folderID, const QString &name)
{
    // An unknown id does nothing; a blank name sets a status; an unchanged name writes nothing.
    const std::optional<std::size_t> index = ProjectFolders::indexOf(userProjects(), folderID);
    if (!index)
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        setStatus(QStringLiteral("Enter a name for the project"));
        return;
    }
    std::vector<BrizCollection> folders = userProjects();
    if (folders[*index].name == trimmed)
        return;
    folders[*index].name = trimmed;
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::setCollectionCover(const QString &folderID, const QUrl &image)
{
    const std::optional<std::size_t> index = ProjectFolders::indexOf(userProjects(), folderID);
    if (!index)
        return;
    // The image is copied before any state changes; when copying fails, only the status changes.
    const ProjectFolders::CoverCopy copy = m_folders.copyCover(userProjects()[*index].id, image);
    if (!copy.failure.isEmpty()) {
        setStatus(copy.failure);
        return;
    }
    std::vector<BrizCollection> folders = userProjects();
    const std::optional<QUrl> previous = folders[*index].coverURL;
    folders[*index].coverURL = QUrl::fromLocalFile(copy.path);
    setUserProjects(std::move(folders));
    saveProjectFolders();
    // The previous cover is dropped only when the save left foldersError empty, so a failed write
    // never loses the file it may still name.
    if (!m_foldersError.isEmpty())
        return;
    setStatus(QStringLiteral("Cover updated"));
    ProjectFolders::dropCopiedCover(previous, copy.path);
}

// Import draft and pipeline

void ProjectStore::pickAudio()
{
    // Import actions all belong to the pipeline; the store only exposes them.
    m_pipeline->pickAudio();
}

void ProjectStore::acceptAudio(const QUrl &url)
{
    m_pipeline->acceptAudio(url);
}

void ProjectStore::resetImportDraft()
{
    m_pipeline->resetImportDraft();
}

void ProjectStore::prepareDefaultSaveTarget()
{
    m_pipeline->prepareDefaultSaveTarget();
}

QCoro::Task<bool> ProjectStore::transcribe()
{
    // The caller awaits the pipeline's own task.
    return m_pipeline->transcribe();
}

void ProjectStore::startTranscription()
{
    m_pipeline->startTranscription();
}

// Engine requests

QCoro::Task<QList<EngineSection>> ProjectStore::analyzeSections(BrizProject project,
                                                                EngineProgressFn progress)
{
    return m_engineJobs->analyzeSections(std::move(project), std::move(progress));
}

QCoro::Task<std::vector<ProjectStem>> ProjectStore::generateStems(BrizProject project,
                                                                  EngineProgressFn progress)
{
    return m_engineJobs->generateStems(std::move(project), std::move(progress));
}

void ProjectStore::stopEngine()
{
    m_engineJobs->stop();
    // The status changes only when an analysis was running, so a stop while idle leaves it as it
    // was.
    if (isProcessing())
        setStatus(QStringLiteral("Signed out: the analysis in progress was stopped."));
}

} // namespace brisola
