#include "library/LibraryListing.h"

#include "core/UuidText.h"

#include <QSet>

namespace brisola::LibraryListing {

QUuid localLibraryID()
{
    static const QUuid id = *parseUuid(u"00000000-0000-0000-0000-000000000001");
    return id;
}

std::vector<BrizProject> filtered(const std::vector<BrizProject> &projects, const QString &query,
                                  std::optional<SheetKind> filter)
{
    std::vector<BrizProject> result;
    const QString kindTitle = filter ? filter->title() : QString();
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

std::vector<BrizCollection> collections(const std::vector<BrizCollection> &userFolders,
                                        const std::vector<BrizProject> &projects, const QDateTime &now)
{
    std::vector<BrizCollection> result = userFolders;
    if (projects.empty())
        return result;
    BrizCollection local;
    local.id = localLibraryID();
    local.name = QStringLiteral("Local library");
    local.summary = QStringLiteral("Transcriptions saved on this Mac.");
    for (const BrizProject &project : projects) {
        if (project.created.isValid() && (!local.updated.isValid() || project.created > local.updated))
            local.updated = project.created;
        local.projectIDs.push_back(project.id);
    }
    if (!local.updated.isValid())
        local.updated = now;
    local.transcriptionCount = static_cast<std::int64_t>(projects.size());
    local.tags = QStringList{QStringLiteral("Local")};
    result.push_back(std::move(local));
    return result;
}

std::optional<BrizCollection> selectedCollection(const std::vector<BrizCollection> &collections,
                                                 const std::optional<QUuid> &selectedID)
{
    if (collections.empty())
        return std::nullopt;
    if (selectedID) {
        for (const BrizCollection &folder : collections) {
            if (folder.id == *selectedID)
                return folder;
        }
    }
    return collections.front();
}

std::vector<BrizProject> collectionProjects(const std::optional<BrizCollection> &folder,
                                            const std::vector<BrizProject> &projects)
{
    if (!folder)
        return {};
    if (folder->id == localLibraryID())
        return projects;
    const QSet<QString> members(folder->projectIDs.begin(), folder->projectIDs.end());
    std::vector<BrizProject> result;
    for (const BrizProject &project : projects) {
        if (members.contains(project.id))
            result.push_back(project);
    }
    return result;
}

bool canEdit(const std::optional<QUuid> &selectedID)
{
    return selectedID != localLibraryID();
}

} // namespace brisola::LibraryListing
