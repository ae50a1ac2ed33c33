#include "library/ProjectStore.h"

#include "core/UuidText.h"
#include "library/LibraryError.h"
#include "library/LibraryListing.h"
#include "library/ProjectFoldersFile.h"

#include <QPointer>

#include <algorithm>

namespace brisola {

namespace {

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

ProjectStore::ProjectStore(ProjectScanner scanner, std::unique_ptr<EngineService> engine, Options options,
                           QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner)), m_engine(std::move(engine)),
      m_engineJobs(m_engine.get()), m_options(std::move(options)),
      m_folders(m_options.projectFoldersPath.isEmpty() ? ProjectFoldersFile::standardPath()
                                                       : m_options.projectFoldersPath,
                m_options.clock),
      m_pipeline(m_scanner.defaultRoot, m_options.importServices, m_options.clock),
      m_projects(new ProjectListModel(this)), m_userProjects(new CollectionListModel(this)),
      m_filtered(new ProjectListModel(this)), m_collections(new CollectionListModel(this)),
      m_selectedCollectionProjects(new ProjectListModel(this))
{}

ProjectStore::~ProjectStore() = default;

QUuid ProjectStore::localLibraryID()
{
    return LibraryListing::localLibraryID();
}

QDateTime ProjectStore::now() const
{
    return m_folders.now();
}

// Published state

void ProjectStore::setProjects(std::vector<BrizProject> projects)
{
    if (!m_projects->setRecords(std::move(projects)))
        return;
    Q_EMIT projectsChanged();
    refreshFiltered();
    refreshCollections();
}

std::optional<BrizProject> ProjectStore::project(const QString &id) const
{
    const std::vector<BrizProject> &all = projects();
    const auto found = std::find_if(all.begin(), all.end(), [&](const BrizProject &p) { return p.id == id; });
    if (found == all.end())
        return std::nullopt;
    return *found;
}

void ProjectStore::setSelectedID(const QString &id)
{
    assign(this, m_selectedID, id, &ProjectStore::selectedIDChanged);
}

void ProjectStore::setSelectedCollectionID(const std::optional<QUuid> &id)
{
    if (m_selectedCollectionID == id)
        return;
    m_selectedCollectionID = id;
    Q_EMIT selectedCollectionIDChanged();
    refreshCollections();
}

void ProjectStore::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refreshFiltered();
}

void ProjectStore::setSelectedFilter(std::optional<SheetKind> kind)
{
    if (m_selectedFilter == kind)
        return;
    m_selectedFilter = kind;
    Q_EMIT selectedFilterChanged();
    refreshFiltered();
}

void ProjectStore::setImportedAudioURL(const QUrl &url)
{
    assign(this, m_importedAudioURL, url, &ProjectStore::importedAudioURLChanged);
}

void ProjectStore::setImportedAudioDurationSeconds(double seconds)
{
    assign(this, m_importedAudioDurationSeconds, seconds, &ProjectStore::importedAudioDurationSecondsChanged);
}

void ProjectStore::setSavePDFURL(const QUrl &url)
{
    assign(this, m_savePDFURL, url, &ProjectStore::savePDFURLChanged);
}

void ProjectStore::setChartName(const QString &name)
{
    assign(this, m_chartName, name, &ProjectStore::chartNameChanged);
}

void ProjectStore::setDraftProjectName(const QString &name)
{
    assign(this, m_draftProjectName, name, &ProjectStore::draftProjectNameChanged);
}

void ProjectStore::setDraftProjectCoverURL(const QUrl &url)
{
    assign(this, m_draftProjectCoverURL, url, &ProjectStore::draftProjectCoverURLChanged);
}

void ProjectStore::setUserProjects(std::vector<BrizCollection> folders)
{
    if (!m_userProjects->setRecords(std::move(folders)))
        return;
    Q_EMIT userProjectsChanged();
    refreshCollections();
}

void ProjectStore::setSelectedKind(SheetKind kind)
{
    if (m_selectedKind == kind)
        return;
    m_selectedKind = kind;
    Q_EMIT selectedKindChanged();
}

void ProjectStore::setDetectBassChords(bool on)
{
    assign(this, m_detectBassChords, on, &ProjectStore::detectBassChordsChanged);
}

void ProjectStore::setStatus(const QString &status)
{
    assign(this, m_status, status, &ProjectStore::statusChanged);
}

void ProjectStore::setIsProcessing(bool on)
{
    assign(this, m_isProcessing, on, &ProjectStore::isProcessingChanged);
}

void ProjectStore::setIsUploading(bool on)
{
    assign(this, m_isUploading, on, &ProjectStore::isUploadingChanged);
}

void ProjectStore::setUploadProgress(double progress)
{
    assign(this, m_uploadProgress, progress, &ProjectStore::uploadProgressChanged);
}

void ProjectStore::setShowComingSoonNotice(bool on)
{
    assign(this, m_showComingSoonNotice, on, &ProjectStore::showComingSoonNoticeChanged);
}

void ProjectStore::setProgressStep(int step)
{
    assign(this, m_progressStep, step, &ProjectStore::progressStepChanged);
}

void ProjectStore::setPendingReaderProjectID(const QString &id)
{
    assign(this, m_pendingReaderProjectID, id, &ProjectStore::pendingReaderProjectIDChanged);
}

// QML forms

QVariantMap ProjectStore::selectedCollectionMap() const
{
    return m_selectedCollection ? CollectionListModel::toVariantMap(*m_selectedCollection) : QVariantMap();
}

QString ProjectStore::selectedCollectionIDText() const
{
    return m_selectedCollectionID ? uuidText(*m_selectedCollectionID) : QString();
}

void ProjectStore::setSelectedCollectionIDText(const QString &id)
{
    // Text that is no UUID selects nothing, like an id that names no folder.
    setSelectedCollectionID(id.isEmpty() ? std::nullopt : parseUuid(id));
}

QString ProjectStore::selectedFilterText() const
{
    return m_selectedFilter ? m_selectedFilter->rawValue() : QString();
}

void ProjectStore::setSelectedFilterText(const QString &kind)
{
    setSelectedFilter(SheetKind::fromRawValue(kind));
}

void ProjectStore::setSelectedKindText(const QString &kind)
{
    if (const std::optional<SheetKind> parsed = SheetKind::fromRawValue(kind))
        setSelectedKind(*parsed);
}

// Derived values

std::vector<BrizProject> ProjectStore::filteredProjects() const
{
    return LibraryListing::filtered(projects(), m_query, m_selectedFilter);
}

std::vector<BrizCollection> ProjectStore::collections() const
{
    return LibraryListing::collections(userProjects(), projects(), now());
}

std::optional<BrizCollection> ProjectStore::selectedCollection() const
{
    return LibraryListing::selectedCollection(collections(), m_selectedCollectionID);
}

std::vector<BrizProject> ProjectStore::selectedCollectionProjects() const
{
    return LibraryListing::collectionProjects(selectedCollection(), projects());
}

bool ProjectStore::canEditSelectedCollection() const
{
    return LibraryListing::canEdit(m_selectedCollectionID);
}

void ProjectStore::refreshFiltered()
{
    if (m_filtered->setRecords(filteredProjects()))
        Q_EMIT filteredProjectsChanged();
}

void ProjectStore::refreshCollections()
{
    if (m_collections->setRecords(collections()))
        Q_EMIT collectionsChanged();
    std::optional<BrizCollection> selected = selectedCollection();
    if (selected != m_selectedCollection) {
        m_selectedCollection = std::move(selected);
        Q_EMIT selectedCollectionChanged();
    }
    if (m_selectedCollectionProjects->setRecords(selectedCollectionProjects()))
        Q_EMIT selectedCollectionProjectsChanged();
    const bool canEdit = canEditSelectedCollection();
    if (canEdit != m_canEditSelectedCollection) {
        m_canEditSelectedCollection = canEdit;
        Q_EMIT canEditSelectedCollectionChanged();
    }
}

// Reload

void ProjectStore::reload()
{
    if (std::optional<std::vector<BrizCollection>> folders = m_folders.read())
        setUserProjects(std::move(*folders));

    std::vector<BrizProject> scanned;
    try {
        scanned = m_scanner.scan();
    } catch (const LibraryError &error) {
        setStatus(QStringLiteral("Could not read the AI folder: ") + error.text());
        return;
    }
    setProjects(std::move(scanned));
    if (m_selectedID.isEmpty() && !projects().empty())
        setSelectedID(projects().front().id);
    if (!m_selectedCollectionID) {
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
    emit collectionCoverPicked(folderID, *chosen);
}

void ProjectStore::createProject()
{
    const QString name = m_draftProjectName.trimmed();
    if (name.isEmpty()) {
        setStatus(QStringLiteral("Enter a name for the project"));
        return;
    }
    const BrizCollection folder = m_folders.made(
        name, m_draftProjectCoverURL.isEmpty() ? std::nullopt : std::optional<QUrl>(m_draftProjectCoverURL));
    std::vector<BrizCollection> folders = userProjects();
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
    if (!m_selectedCollectionID || *m_selectedCollectionID == localLibraryID())
        return;
    std::vector<BrizCollection> folders = userProjects();
    const QUuid doomed = *m_selectedCollectionID;
    std::erase_if(folders, [&](const BrizCollection &folder) { return folder.id == doomed; });
    setUserProjects(std::move(folders));
    const std::vector<BrizCollection> all = collections();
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
    if (!m_folders.toggle(folders, projectID, folderID))
        return;
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::remove(const QString &projectID, const QString &folderID)
{
    std::vector<BrizCollection> folders = userProjects();
    if (!ProjectFolders::remove(folders, projectID, folderID))
        return;
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::saveProjectFolders()
{
    std::vector<BrizCollection> folders = userProjects();
    if (m_folders.joinUnreadFile(folders))
        setUserProjects(std::move(folders));
    if (const std::optional<QString> failure = m_folders.write(userProjects()))
        setFoldersError(*failure);
}

void ProjectStore::setFoldersError(const QString &error)
{
    assign(this, m_foldersError, error, &ProjectStore::foldersErrorChanged);
}

void ProjectStore::renameCollection(const QString &folderID, const QString &name)
{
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
    if (!m_foldersError.isEmpty())
        return;
    setStatus(QStringLiteral("Cover updated"));
    ProjectFolders::dropCopiedCover(previous, copy.path);
}

} // namespace brisola
