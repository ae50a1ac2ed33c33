#include "library/ProjectStore.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"
#include "core/UuidText.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/ProjectFoldersFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace brisola {

namespace {

// Covers are pictures, not photo archives.
constexpr qint64 kCoverLimit = 32 * 1024 * 1024;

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
      m_options(std::move(options)), m_projects(new ProjectListModel(this)),
      m_userProjects(new CollectionListModel(this)), m_filtered(new ProjectListModel(this)),
      m_collections(new CollectionListModel(this)), m_selectedCollectionProjects(new ProjectListModel(this))
{
    m_services = m_options.importServices;
    m_foldersPath = m_options.projectFoldersPath.isEmpty() ? ProjectFoldersFile::standardPath()
                                                           : m_options.projectFoldersPath;
}

ProjectStore::~ProjectStore() = default;

QUuid ProjectStore::localLibraryID()
{
    static const QUuid id = *parseUuid(u"00000000-0000-0000-0000-000000000001");
    return id;
}

QDateTime ProjectStore::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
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
    std::vector<BrizProject> result;
    const QString kindTitle = m_selectedFilter ? m_selectedFilter->title() : QString();
    for (const BrizProject &project : projects()) {
        // The query is not trimmed: a lone space finds every title with a space.
        if (!m_query.isEmpty() && !project.title.contains(m_query, Qt::CaseInsensitive) &&
            !project.artist.contains(m_query, Qt::CaseInsensitive))
            continue;
        // Containment, so the "Chart" filter also keeps vocal and Nashville charts.
        if (m_selectedFilter && !project.genre.contains(kindTitle, Qt::CaseInsensitive))
            continue;
        result.push_back(project);
    }
    return result;
}

std::vector<BrizCollection> ProjectStore::collections() const
{
    std::vector<BrizCollection> result = userProjects();
    if (projects().empty())
        return result;
    BrizCollection local;
    local.id = localLibraryID();
    local.name = QStringLiteral("Local library");
    local.summary = QStringLiteral("Transcriptions saved on this Mac.");
    for (const BrizProject &project : projects()) {
        if (project.created.isValid() && (!local.updated.isValid() || project.created > local.updated))
            local.updated = project.created;
        local.projectIDs.push_back(project.id);
    }
    if (!local.updated.isValid())
        local.updated = now();
    local.transcriptionCount = static_cast<std::int64_t>(projects().size());
    local.tags = QStringList{QStringLiteral("Local")};
    result.push_back(std::move(local));
    return result;
}

std::optional<BrizCollection> ProjectStore::selectedCollection() const
{
    const std::vector<BrizCollection> all = collections();
    if (all.empty())
        return std::nullopt;
    if (m_selectedCollectionID) {
        for (const BrizCollection &folder : all) {
            if (folder.id == *m_selectedCollectionID)
                return folder;
        }
    }
    return all.front();
}

std::vector<BrizProject> ProjectStore::selectedCollectionProjects() const
{
    const std::optional<BrizCollection> folder = selectedCollection();
    if (!folder)
        return {};
    if (folder->id == localLibraryID())
        return projects();
    const QSet<QString> members(folder->projectIDs.begin(), folder->projectIDs.end());
    std::vector<BrizProject> result;
    for (const BrizProject &project : projects()) {
        if (members.contains(project.id))
            result.push_back(project);
    }
    return result;
}

bool ProjectStore::canEditSelectedCollection() const
{
    return m_selectedCollectionID != localLibraryID();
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
    const ProjectFoldersFile::Reading reading = ProjectFoldersFile::read(m_foldersPath);
    switch (reading.outcome) {
    case ProjectFoldersFile::ReadOutcome::missing:
        m_foldersFileState = FoldersFileState::inSync;
        break;
    case ProjectFoldersFile::ReadOutcome::unreadable:
        // Keep the folders in memory, and keep the user's file until a write would replace it.
        m_foldersFileState = FoldersFileState::unreadable;
        break;
    case ProjectFoldersFile::ReadOutcome::decoded:
        m_foldersFileState = FoldersFileState::inSync;
        setUserProjects(reading.folders);
        break;
    }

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

std::optional<std::size_t> ProjectStore::userFolderIndex(const QUuid &id) const
{
    const auto &folders = userProjects();
    const auto it =
        std::find_if(folders.begin(), folders.end(), [&](const BrizCollection &f) { return f.id == id; });
    if (it == folders.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - folders.begin());
}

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
    BrizCollection folder;
    folder.id = newUuid();
    folder.name = name;
    folder.updated = now();
    folder.transcriptionCount = 0;
    if (!m_draftProjectCoverURL.isEmpty())
        folder.coverURL = m_draftProjectCoverURL;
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
    const std::optional<QUuid> id = parseUuid(folderID);
    const std::optional<std::size_t> index = id ? userFolderIndex(*id) : std::nullopt;
    if (!index)
        return;
    std::vector<BrizCollection> folders = userProjects();
    BrizCollection &folder = folders[*index];
    if (folder.projectIDs.contains(projectID))
        folder.projectIDs.removeAll(projectID);
    else
        folder.projectIDs.append(projectID);
    folder.transcriptionCount = folder.projectIDs.size();
    folder.updated = now();
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::remove(const QString &projectID, const QString &folderID)
{
    const std::optional<QUuid> id = parseUuid(folderID);
    const std::optional<std::size_t> index = id ? userFolderIndex(*id) : std::nullopt;
    if (!index)
        return;
    std::vector<BrizCollection> folders = userProjects();
    BrizCollection &folder = folders[*index];
    folder.projectIDs.removeAll(projectID);
    folder.transcriptionCount = folder.projectIDs.size();
    setUserProjects(std::move(folders));
    saveProjectFolders();
}

void ProjectStore::saveProjectFolders()
{
    // Before the first reload the list holds only what was made since start; the file's folders
    // join it rather than being replaced by it.
    if (m_foldersFileState == FoldersFileState::unread) {
        ProjectFoldersFile::Reading reading = ProjectFoldersFile::read(m_foldersPath);
        if (reading.outcome == ProjectFoldersFile::ReadOutcome::unreadable) {
            m_foldersFileState = FoldersFileState::unreadable;
        } else {
            m_foldersFileState = FoldersFileState::inSync;
            std::vector<BrizCollection> merged = userProjects();
            for (BrizCollection &folder : reading.folders) {
                if (!userFolderIndex(folder.id))
                    merged.push_back(std::move(folder));
            }
            setUserProjects(std::move(merged));
        }
    }
    // A file that does not read is the user's data all the same: it is moved aside, never
    // overwritten, and nothing is written while it cannot be moved.
    if (m_foldersFileState == FoldersFileState::unreadable) {
        const QFileInfo existing(m_foldersPath);
        if ((existing.exists() || existing.isSymLink()) &&
            !ProjectFoldersFile::setAside(m_foldersPath, now()))
            return;
        m_foldersFileState = FoldersFileState::inSync;
    }
    const std::optional<QByteArray> bytes = ProjectFoldersFile::encode(userProjects());
    if (!bytes)
        return;
    QString reason;
    if (ProjectFoldersFile::write(m_foldersPath, *bytes, &reason))
        setFoldersError(QString());
    else
        setFoldersError(QStringLiteral("Could not save the project folders: ") + reason);
}

void ProjectStore::setFoldersError(const QString &error)
{
    assign(this, m_foldersError, error, &ProjectStore::foldersErrorChanged);
}

void ProjectStore::renameCollection(const QString &folderID, const QString &name)
{
    const std::optional<QUuid> id = parseUuid(folderID);
    const std::optional<std::size_t> index = id ? userFolderIndex(*id) : std::nullopt;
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
    const std::optional<QUuid> id = parseUuid(folderID);
    const std::optional<std::size_t> index = id ? userFolderIndex(*id) : std::nullopt;
    if (!index)
        return;
    if (!image.isLocalFile()) {
        setStatus(QStringLiteral("Choose an image file on this computer"));
        return;
    }
    const QString source = image.toLocalFile();
    QString reason;
    const std::optional<QByteArray> bytes = readBoundedFile(source, kCoverLimit, &reason);
    if (!bytes) {
        setStatus(QStringLiteral("Could not read the image: ") + reason);
        return;
    }
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty() || reader.read().isNull()) {
        setStatus(QStringLiteral("This file is not an image that can be shown: ") +
                  QFileInfo(source).fileName());
        return;
    }
    // A fresh name for every cover, so views that show the old one never keep it by name.
    const QString coversFolder = QFileInfo(m_foldersPath).absolutePath() + QStringLiteral("/Covers");
    const QString copy = coversFolder + u'/' + uuidText(*id) + u'-' + uuidText(newUuid()).left(8) + u'.' +
                         QString::fromLatin1(format).toLower();
    LibraryFiles::makePath(coversFolder);
    const QString failure = writeFileAtomically(copy, *bytes);
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("Could not copy the image: ") + failure);
        return;
    }
    std::vector<BrizCollection> folders = userProjects();
    const std::optional<QUrl> previous = folders[*index].coverURL;
    folders[*index].coverURL = QUrl::fromLocalFile(copy);
    setUserProjects(std::move(folders));
    saveProjectFolders();
    if (!m_foldersError.isEmpty())
        return;
    setStatus(QStringLiteral("Cover updated"));
    // Only the copies made here are removed; a cover the user chose in place stays theirs.
    if (previous && previous->isLocalFile() &&
        QFileInfo(previous->toLocalFile()).absolutePath() == QFileInfo(copy).absolutePath())
        QFile::remove(previous->toLocalFile());
}

} // namespace brisola
