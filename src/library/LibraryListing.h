#pragma once

#include "chart/BrizCollection.h"
#include "chart/BrizProject.h"
#include "chart/SheetKind.h"
#include "library/CollectionListModel.h"
#include "library/ProjectListModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace brisola {

// What the library screens list: the transcriptions found on disk and the user's folders, the
// search and kind filter, the folders shown with the synthesized "Local library", the selections,
// and the lists worked out from them, each announced when a change alters it. The static members
// compute the derived lists from their arguments alone.
// Threads: main thread only; it does no work of its own in the background.
class LibraryListing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The listing belongs to the library store.")

public:
    // An empty clock is the system clock; it dates "Local library" when no transcription has a date.
    explicit LibraryListing(std::function<QDateTime()> clock = {}, QObject *parent = nullptr);

    // The id of the synthesized "Local library" folder; never stored.
    static QUuid localLibraryID();

    // The transcriptions whose title or artist contains the query and whose kind label contains the
    // filter's title, case-insensitively, in library order.
    static std::vector<BrizProject> filtered(const std::vector<BrizProject> &projects, const QString &query,
                                             std::optional<SheetKind> filter);
    // The user's folders followed by "Local library" when the library is not empty; `now` dates it
    // when no transcription has a creation date.
    static std::vector<BrizCollection> collections(const std::vector<BrizCollection> &userFolders,
                                                   const std::vector<BrizProject> &projects,
                                                   const QDateTime &now);
    // The folder with this id, else the first folder; none when there is no folder.
    static std::optional<BrizCollection> selectedCollection(const std::vector<BrizCollection> &collections,
                                                            const std::optional<QUuid> &selectedID);
    // The folder's transcriptions in library order; all of them for "Local library".
    static std::vector<BrizProject> collectionProjects(const std::optional<BrizCollection> &folder,
                                                       const std::vector<BrizProject> &projects);
    // Every selection but "Local library" may be edited, none included.
    static bool canEdit(const std::optional<QUuid> &selectedID);

    // The state listed.
    const std::vector<BrizProject> &projects() const { return m_projects->records(); }
    void setProjects(std::vector<BrizProject> projects);
    // The transcription with this id, as a copy; none when the library does not hold it.
    std::optional<BrizProject> project(const QString &id) const;
    // A finished import: first in the list (replacing an entry with its id), selected, and
    // pending for the reader.
    void publish(const BrizProject &record);
    const std::vector<BrizCollection> &userFolders() const { return m_userFolders->records(); }
    void setUserFolders(std::vector<BrizCollection> folders);
    QString selectedID() const { return m_selectedID; }
    void setSelectedID(const QString &id);
    std::optional<QUuid> selectedCollectionID() const { return m_selectedCollectionID; }
    void setSelectedCollectionID(const std::optional<QUuid> &id);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    std::optional<SheetKind> selectedFilter() const { return m_selectedFilter; }
    void setSelectedFilter(std::optional<SheetKind> kind);
    // The transcription the reader should open next; empty for none.
    QString pendingReaderProjectID() const { return m_pendingReaderProjectID; }
    void setPendingReaderProjectID(const QString &id);

    // The derived lists, worked out afresh from the state above.
    std::vector<BrizProject> filteredProjects() const;
    std::vector<BrizCollection> collections() const;
    std::optional<BrizCollection> selectedCollection() const;
    std::vector<BrizProject> selectedCollectionProjects() const;
    bool canEditSelectedCollection() const;
    // The selected folder as last announced by selectedCollectionChanged.
    const std::optional<BrizCollection> &shownSelectedCollection() const { return m_selectedCollection; }

    // The list models the views show.
    ProjectListModel *projectsModel() const { return m_projects; }
    CollectionListModel *userFoldersModel() const { return m_userFolders; }
    ProjectListModel *filteredProjectsModel() const { return m_filtered; }
    CollectionListModel *collectionsModel() const { return m_collections; }
    ProjectListModel *selectedCollectionProjectsModel() const { return m_selectedCollectionProjects; }

Q_SIGNALS:
    void projectsChanged();
    void userFoldersChanged();
    void selectedIDChanged();
    void selectedCollectionIDChanged();
    void queryChanged();
    void selectedFilterChanged();
    void pendingReaderProjectIDChanged();
    void filteredProjectsChanged();
    void collectionsChanged();
    void selectedCollectionChanged();
    void selectedCollectionProjectsChanged();
    void canEditSelectedCollectionChanged();

private:
    QDateTime now() const;
    void refreshFiltered();
    void refreshCollections();

    std::function<QDateTime()> m_clock;
    ProjectListModel *m_projects;
    CollectionListModel *m_userFolders;
    ProjectListModel *m_filtered;
    CollectionListModel *m_collections;
    ProjectListModel *m_selectedCollectionProjects;
    std::optional<BrizCollection> m_selectedCollection;
    bool m_canEditSelectedCollection = true;
    QString m_selectedID;
    std::optional<QUuid> m_selectedCollectionID;
    QString m_query;
    std::optional<SheetKind> m_selectedFilter;
    QString m_pendingReaderProjectID;
};

} // namespace brisola
