/*
 * Holds the library's listing state in list models and keeps the derived lists in step with it.
 * Each setter stores its value and returns early when nothing changed. Otherwise it emits its own
 * signal and re-runs refreshFiltered or refreshCollections. Those recompute through the static
 * functions and emit a signal only for the models or values that actually changed. The static
 * functions take every input as an argument, so the members and any other caller get the same
 * results from the same data. The clock is read only to date "Local library".
 */
#include "library/LibraryListing.h"

#include "core/UuidText.h"

#include <QSet>

#include <algorithm>

namespace brisola {

// Each list model is parented to this object and goes with it. m_selectedCollection starts empty
// and m_canEditSelectedCollection starts true, the values an empty library with no selection
// yields.
LibraryListing::LibraryListing(std::function<QDateTime()> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_projects(new ProjectListModel(this)),
      m_userFolders(new CollectionListModel(this)), m_filtered(new ProjectListModel(this)),
      m_collections(new CollectionListModel(this)), m_selectedCollectionProjects(new ProjectListModel(this))
{}

QUuid LibraryListing::localLibraryID()
{
    // Parsed on first use and shared by every later call. Folders are compared against this id to
    // recognise the synthesized "Local library".
    static const QUuid id = *parseUuid(u"00000000-0000-0000-0000-000000000001");
    return id;
}

std::vector<BrizProject> LibraryListing::filtered(const std::vector<BrizProject> &projects,
                                                  const QString &query, std::optional<SheetKind> filter)
{
    std::vector<BrizProject> result;
    // Worked out once before the loop. With no filter it stays empty and is never read.
    const QString kindTitle = filter ? filter->title() : QString();
    // For example, the query "love" keeps a project whose artist is "Lovers" even when its title
    // lacks the word. An empty query keeps every project that passes the kind test.
    for (const BrizProject &project : projects) {
        // The query is not trimmed: a lone space finds every title with a space.
        if (!query.isEmpty() && !project.title.contains(query, Qt::CaseInsensitive) &&
            !project.artist.contains(query, Qt::CaseInsensitive))
            continue;
        // Containment, so the "Chart" filter also keeps vocal and Nashville charts.
        if (filter && !project.genre.contains(kindTitle, Qt::CaseInsensitive))
            continue;
        result.push_back(project);
    }
    return result;
}

std::vector<BrizCollection> LibraryListing::collections(const std::vector<BrizCollection> &userFolders,
                                                        const std::vector<BrizProject> &projects,
                                                        const QDateTime &now)
{
    // User folders come first, in their own order. With no projects, "Local library" is left out,
    // so an empty library lists only the user's folders.
    std::vector<BrizCollection> result = userFolders;
    if (projects.empty())
        return result;
    BrizCollection local;
    local.id = localLibraryID();
    local.name = QStringLiteral("Local library");
    local.summary = QStringLiteral("Transcriptions saved on this Mac.");
    // updated ends as the latest valid creation date, and invalid dates are skipped. Every project
    // id is listed, whatever its date.
    for (const BrizProject &project : projects) {
        if (project.created.isValid() && (!local.updated.isValid() || project.created > local.updated))
            local.updated = project.created;
        local.projectIDs.push_back(project.id);
    }
    // No project had a valid creation date, so the clock passed in dates the folder.
    if (!local.updated.isValid())
        local.updated = now;
    // Counts the whole library, the same projects whose ids were listed above.
    local.transcriptionCount = static_cast<std::int64_t>(projects.size());
    local.tags = QStringList{QStringLiteral("Local")};
    result.push_back(std::move(local));
    return result;
}

std::optional<BrizCollection>
LibraryListing::selectedCollection(const std::vector<BrizCollection> &collections,
                                   const std::optional<QUuid> &selectedID)
{
    if (collections.empty())
        return std::nullopt;
    // An id that is absent, or that matches no folder such as a deleted one, falls back to the
    // first folder. That is a user folder when any exist, else "Local library".
    if (selectedID) {
        for (const BrizCollection &folder : collections) {
            if (folder.id == *selectedID)
                return folder;
        }
    }
    return collections.front();
}

std::vector<BrizProject> LibraryListing::collectionProjects(const std::optional<BrizCollection> &folder,
                                                            const std::vector<BrizProject> &projects)
{
    if (!folder)
        return {};
    // "Local library" holds every project, so the list is returned as it is, in library order,
    // without a lookup.
    if (folder->id == localLibraryID())
        return projects;
    // The set makes each membership test cheap. The result follows library order, not the folder's
    // id order, and ids of projects no longer in the library are skipped.
    const QSet<QString> members(folder->projectIDs.begin(), folder->projectIDs.end());
    std::vector<BrizProject> result;
    for (const BrizProject &project : projects) {
        if (members.contains(project.id))
            result.push_back(project);
    }
    return result;
}

bool LibraryListing::canEdit(const std::optional<QUuid> &selectedID)
{
    return selectedID != localLibraryID();
}

QDateTime LibraryListing::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// State

void LibraryListing::setProjects(std::vector<BrizProject> projects)
{
    // setRecords reports whether the records differ. An unchanged list emits nothing and skips
    // both refreshes.
    if (!m_projects->setRecords(std::move(projects)))
        return;
    Q_EMIT projectsChanged();
    // Both derived groups depend on the projects: the filtered list on the list itself, the
    // collections on "Local library" membership and date.
    refreshFiltered();
    refreshCollections();
}

std::optional<BrizProject> LibraryListing::project(const QString &id) const
{
    const std::vector<BrizProject> &all = projects();
    // Linear search; the first project with a matching id wins.
    const auto found = std::find_if(all.begin(), all.end(), [&](const BrizProject &p) { return p.id == id; });
    if (found == all.end())
        return std::nullopt;
    return *found;
}

void LibraryListing::publish(const BrizProject &record)
{
    // Works on a copy, since projects() refers to the model's own records, which setProjects
    // replaces.
    std::vector<BrizProject> library = projects();
    // A reload while the chart printed may have listed the new folder already.
    std::erase_if(library, [&](const BrizProject &project) { return project.id == record.id; });
    // Inserted at the front, so the new transcription heads the library and every list derived in
    // library order.
    library.insert(library.begin(), record);
    // Projects are set before the selection, so a listener of selectedIDChanged already finds the
    // record through project().
    setProjects(std::move(library));
    setSelectedID(record.id);
    setPendingReaderProjectID(record.id);
}

void LibraryListing::setUserFolders(std::vector<BrizCollection> folders)
{
    if (!m_userFolders->setRecords(std::move(folders)))
        return;
    Q_EMIT userFoldersChanged();
    // User folders feed only the collections, not the filtered list.
    refreshCollections();
}

void LibraryListing::setSelectedID(const QString &id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void LibraryListing::setSelectedCollectionID(const std::optional<QUuid> &id)
{
    if (m_selectedCollectionID == id)
        return;
    m_selectedCollectionID = id;
    Q_EMIT selectedCollectionIDChanged();
    // Only the collection-side lists depend on the selected folder, so the filtered list is left
    // alone.
    refreshCollections();
}

void LibraryListing::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    refreshFiltered();
}

void LibraryListing::setSelectedFilter(std::optional<SheetKind> kind)
{
    if (m_selectedFilter == kind)
        return;
    m_selectedFilter = kind;
    Q_EMIT selectedFilterChanged();
    refreshFiltered();
}

void LibraryListing::setPendingReaderProjectID(const QString &id)
{
    if (m_pendingReaderProjectID == id)
        return;
    m_pendingReaderProjectID = id;
    Q_EMIT pendingReaderProjectIDChanged();
}

// Derived lists

std::vector<BrizProject> LibraryListing::filteredProjects() const
{
    // Recomputed on every call; the models hold the results last announced.
    return filtered(projects(), m_query, m_selectedFilter);
}

std::vector<BrizCollection> LibraryListing::collections() const
{
    return collections(userFolders(), projects(), now());
}

std::optional<BrizCollection> LibraryListing::selectedCollection() const
{
    return selectedCollection(collections(), m_selectedCollectionID);
}

std::vector<BrizProject> LibraryListing::selectedCollectionProjects() const
{
    return collectionProjects(selectedCollection(), projects());
}

bool LibraryListing::canEditSelectedCollection() const
{
    return canEdit(m_selectedCollectionID);
}

void LibraryListing::refreshFiltered()
{
    // Emits only when the model's records actually changed.
    if (m_filtered->setRecords(filteredProjects()))
        Q_EMIT filteredProjectsChanged();
}

void LibraryListing::refreshCollections()
{
    // Runs in dependency order: collections first, then the folder chosen from them, then its
    // projects, then the edit flag. Each listener therefore sees the earlier values already
    // updated.
    if (m_collections->setRecords(collections()))
        Q_EMIT collectionsChanged();
    std::optional<BrizCollection> selected = selectedCollection();
    // Announced only when the chosen folder differs from the one last stored.
    if (selected != m_selectedCollection) {
        m_selectedCollection = std::move(selected);
        Q_EMIT selectedCollectionChanged();
    }
    if (m_selectedCollectionProjects->setRecords(selectedCollectionProjects()))
        Q_EMIT selectedCollectionProjectsChanged();
    // Depends only on the selected id, yet it is checked here so every collection-side signal
    // comes from one place.
    const bool editable = canEditSelectedCollection();
    if (editable != m_canEditSelectedCollection) {
        m_canEditSelectedCollection = editable;
        Q_EMIT canEditSelectedCollectionChanged();
    }
}

} // namespace brisola
