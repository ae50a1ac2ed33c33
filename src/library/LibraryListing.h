#pragma once

#include "chart/BrizCollection.h"
#include "chart/BrizProject.h"
#include "chart/SheetKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace brisola {

// What the library screens list, worked out from the library and the user's folders: the search and
// kind filter, the folders shown with the synthesized "Local library", and the selected folder's
// transcriptions. Every answer is computed from its arguments alone.
namespace LibraryListing {

// The id of the synthesized "Local library" folder; never stored.
QUuid localLibraryID();

// The transcriptions whose title or artist contains the query and whose kind label contains the
// filter's title, case-insensitively, in library order.
std::vector<BrizProject> filtered(const std::vector<BrizProject> &projects, const QString &query,
                                  std::optional<SheetKind> filter);
// The user's folders followed by "Local library" when the library is not empty; `now` dates it
// when no transcription has a creation date.
std::vector<BrizCollection> collections(const std::vector<BrizCollection> &userFolders,
                                        const std::vector<BrizProject> &projects, const QDateTime &now);
// The folder with this id, else the first folder; none when there is no folder.
std::optional<BrizCollection> selectedCollection(const std::vector<BrizCollection> &collections,
                                                 const std::optional<QUuid> &selectedID);
// The folder's transcriptions in library order; all of them for "Local library".
std::vector<BrizProject> collectionProjects(const std::optional<BrizCollection> &folder,
                                            const std::vector<BrizProject> &projects);
// Every selection but "Local library" may be edited, none included.
bool canEdit(const std::optional<QUuid> &selectedID);

} // namespace LibraryListing

} // namespace brisola
