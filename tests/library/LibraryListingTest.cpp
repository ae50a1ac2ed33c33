/*
 * Checks LibraryListing in three layers: its static helpers for filtering, building the folder
 * list with the local library appended, picking a selection and listing a folder's transcriptions;
 * then a live listing whose change signals are recorded after each edit; then a ProjectStore whose
 * reloads over a temporary library drive that listing. SignalLog is shared by the last two layers
 * and must be created before the first change it should see. Expected id lists are compared in
 * order, so they also pin the order each helper returns.
 */
#include "library/LibraryListing.h"
#include "library/ProjectStore.h"

#include "LibraryTestSupport.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace brisola;
using namespace brisola::test;

namespace {

// Sets only the fields the listing reads; the default `created` is an invalid date, which the
// folder-dating test relies on for a transcription with no creation time.
BrizProject song(const QString &id, const QString &title, const QString &artist, const QString &genre,
                 QDateTime created = {})
{
    BrizProject p;
    p.id = id;
    p.title = title;
    p.artist = artist;
    p.genre = genre;
    p.created = created;
    return p;
}

// Keeps the projects' order, so comparing these vectors also checks the order the listing returns.
std::vector<QString> ids(const std::vector<BrizProject> &projects)
{
    std::vector<QString> result;
    for (const BrizProject &p : projects)
        result.push_back(p.id);
    return result;
}

// Every genre contains "Chart" and only b and c add a further word, and "Miles" is a prefix of
// "Miles Davis", so one query or kind can match one, two or all three entries.
const std::vector<BrizProject> kLibrary = {
    song("a", "Blue Moon", "Ella", "Chart"),
    song("b", "Autumn Leaves", "Miles", "Vocal Chart"),
    song("c", "So What", "Miles Davis", "Nashville Chart"),
};

// `filter` empty means no kind filter; `kept` lists the expected ids in library order.
struct FilterCase {
    QString query;
    std::optional<SheetKind> filter;
    std::vector<QString> kept;
};

TEST(LibraryListing, filtersBySearchAndKindByContainment)
{
    // Both conditions must hold. "davis" with nashville keeps only c, because its artist contains
    // the query and its genre the kind. "moon" with vocal keeps nothing: a matches the query, but
    // its genre lacks the kind.
    const std::vector<FilterCase> cases = {
        {"", std::nullopt, {"a", "b", "c"}},      {"moon", std::nullopt, {"a"}}, // title, any case
        {"MILES", std::nullopt, {"b", "c"}},                                     // artist
        {" ", std::nullopt, {"a", "b", "c"}}, // not trimmed: every title has a space
        {"", SheetKind::velora, {"a", "b", "c"}}, {"", SheetKind::vocal, {"b"}},
        {"davis", SheetKind::nashville, {"c"}},   {"moon", SheetKind::vocal, {}},
    };
    for (const FilterCase &c : cases) {
        // The message names the failing case by its query and kind title.
        EXPECT_EQ(ids(LibraryListing::filtered(kLibrary, c.query, c.filter)), c.kept)
            << c.query.toStdString() << " / " << (c.filter ? c.filter->title().toStdString() : "none");
    }
}

TEST(LibraryListing, theLocalLibraryFollowsTheUserFoldersOnlyWhenTheLibraryHasTranscriptions)
{
    // A fixed clock makes "now" comparable with `==`.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    BrizCollection gigs;
    gigs.id = QUuid::createUuid();
    gigs.name = QStringLiteral("Gigs");
    // With no transcriptions, no local library is added and the user folders come back unchanged.
    EXPECT_EQ(LibraryListing::collections({gigs}, {}, now), std::vector<BrizCollection>{gigs});

    // y, the middle entry, holds the newest date and z has none, so `updated` must be the latest
    // valid creation date, not the first or last one found.
    const QDateTime older = now.addDays(-3), newer = now.addDays(-1);
    const std::vector<BrizProject> library = {
        song("x", "X", "", "Chart", older), song("y", "Y", "", "Chart", newer), song("z", "Z", "", "Chart")};
    const std::vector<BrizCollection> all = LibraryListing::collections({gigs}, library, now);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.front(), gigs);
    const BrizCollection &local = all.back();
    // The local library always goes last, after the user folders, with a fixed id.
    EXPECT_EQ(local.id, LibraryListing::localLibraryID());
    EXPECT_EQ(local.name, QStringLiteral("Local library"));
    EXPECT_EQ(local.updated, newer);
    EXPECT_EQ(local.transcriptionCount, 3);
    EXPECT_EQ(local.tags, QStringList{QStringLiteral("Local")});
    EXPECT_EQ(local.projectIDs, (QStringList{"x", "y", "z"}));
    EXPECT_FALSE(local.coverURL);

    // Without any creation date the folder is dated now.
    EXPECT_EQ(LibraryListing::collections({}, {song("z", "Z", "", "Chart")}, now).back().updated, now);
}

TEST(LibraryListing, selectionFallsBackToTheFirstFolderAndListsOnlyTranscriptionsOnDisk)
{
    BrizCollection first, second;
    first.id = QUuid::createUuid();
    second.id = QUuid::createUuid();
    // "gone" is not in kLibrary, and c comes before a here, so the result below shows library
    // order wins and unknown ids are dropped.
    second.projectIDs = {"c", "gone", "a"};
    const std::vector<BrizCollection> all = {first, second};

    EXPECT_EQ(LibraryListing::selectedCollection(all, second.id), second);
    // An id matching no folder falls back to the first folder, the same as having no selection.
    EXPECT_EQ(LibraryListing::selectedCollection(all, QUuid::createUuid()), first);
    EXPECT_EQ(LibraryListing::selectedCollection(all, std::nullopt), first);
    EXPECT_EQ(LibraryListing::selectedCollection({}, second.id), std::nullopt);

    // Library order, not the folder's; ids with nothing on disk are skipped.
    EXPECT_EQ(ids(LibraryListing::collectionProjects(second, kLibrary)), (std::vector<QString>{"a", "c"}));
    EXPECT_TRUE(LibraryListing::collectionProjects(std::nullopt, kLibrary).empty());
    // An invalid clock is enough here because only the local library's project ids are read.
    const BrizCollection local = LibraryListing::collections({}, kLibrary, QDateTime()).back();
    EXPECT_EQ(ids(LibraryListing::collectionProjects(local, kLibrary)), ids(kLibrary));
}

TEST(LibraryListing, onlyTheLocalLibraryIsReadOnly)
{
    // Only the local library's id is refused; having no selection at all still counts as editable.
    EXPECT_FALSE(LibraryListing::canEdit(LibraryListing::localLibraryID()));
    EXPECT_TRUE(LibraryListing::canEdit(QUuid::createUuid()));
    EXPECT_TRUE(LibraryListing::canEdit(std::nullopt));
}

// Which signals of an object were emitted since the last look.
class SignalLog {
public:
    // Starts at methodOffset, so only signals declared by the object's most-derived class are
    // watched, not QObject's own. Each spy is heap-allocated because QSignalSpy cannot be moved
    // when the vector grows.
    explicit SignalLog(const QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(method.name().toStdString(),
                                     std::make_unique<QSignalSpy>(object, method));
        }
    }
    // Reports each signal that fired at least once since the last call and then empties every spy,
    // so each check sees only its own step. Firing twice looks the same as firing once.
    std::set<std::string> take()
    {
        std::set<std::string> emitted;
        for (const auto &[name, spy] : m_spies) {
            if (!spy->isEmpty())
                emitted.insert(name);
            spy->clear();
        }
        return emitted;
    }

private:
    // Name and spy for each signal; an overloaded signal would appear twice but merge into one
    // name in take().
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> m_spies;
};

TEST(LibraryListing, eachChangeAnnouncesTheListsItAltersAndNoOthers)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    // The injected clock fixes the local library's date for every step.
    LibraryListing listing([now] { return now; });
    SignalLog log(&listing);
    BrizCollection setList;
    setList.id = QUuid::createUuid();
    setList.name = QStringLiteral("Set list");
    setList.projectIDs = {QStringLiteral("b")};
    // `announced` must match exactly: a missing signal and an extra one both fail.
    struct Step {
        const char *what;
        std::function<void()> change;
        std::set<std::string> announced;
    };
    // Repeating an identical scan or query emits nothing. "autumn" with the vocal kind still keeps
    // only b, so only queryChanged fires. A user folder becomes the fallback selection, which
    // changes the selected folder and its rows. The import of d changes no filtered rows because
    // the filters hide it; the new title for b does.
    const std::vector<Step> steps = {
        {"a scan finds three",
         [&] { listing.setProjects(kLibrary); },
         {"projectsChanged", "filteredProjectsChanged", "collectionsChanged", "selectedCollectionChanged",
          "selectedCollectionProjectsChanged"}},
        {"the same scan again", [&] { listing.setProjects(kLibrary); }, {}},
        {"a search", [&] { listing.setQuery("miles"); }, {"queryChanged", "filteredProjectsChanged"}},
        {"the same search", [&] { listing.setQuery("miles"); }, {}},
        {"a kind filter",
         [&] { listing.setSelectedFilter(SheetKind::vocal); },
         {"selectedFilterChanged", "filteredProjectsChanged"}},
        {"another search keeping the same rows", [&] { listing.setQuery("autumn"); }, {"queryChanged"}},
        {"a user folder, shown first",
         [&] { listing.setUserFolders({setList}); },
         {"userFoldersChanged", "collectionsChanged", "selectedCollectionChanged",
          "selectedCollectionProjectsChanged"}},
        {"the local library chosen",
         [&] { listing.setSelectedCollectionID(LibraryListing::localLibraryID()); },
         {"selectedCollectionIDChanged", "selectedCollectionChanged", "selectedCollectionProjectsChanged",
          "canEditSelectedCollectionChanged"}},
        {"a finished import the filters hide",
         [&] { listing.publish(song("d", "Giant Steps", "Coltrane", "Chart")); },
         {"projectsChanged", "collectionsChanged", "selectedCollectionChanged",
          "selectedCollectionProjectsChanged", "selectedIDChanged", "pendingReaderProjectIDChanged"}},
        {"a finished import of a listed transcription",
         [&] { listing.publish(song("b", "Autumn Leaves (live)", "Miles", "Vocal Chart")); },
         {"projectsChanged", "filteredProjectsChanged", "collectionsChanged", "selectedCollectionChanged",
          "selectedCollectionProjectsChanged", "selectedIDChanged", "pendingReaderProjectIDChanged"}},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(log.take(), step.announced) << step.what;
    }
    // Each publish puts its project first and replaces any entry with the same id: a,b,c becomes
    // d,a,b,c, then b,d,a,c.
    EXPECT_EQ(ids(listing.projects()), (std::vector<QString>{"b", "d", "a", "c"}));
    EXPECT_EQ(ids(listing.filteredProjectsModel()->records()), std::vector<QString>{"b"});
    EXPECT_EQ(listing.selectedID(), "b");
    EXPECT_EQ(listing.pendingReaderProjectID(), "b");
    // The local library is selected, so it lists all four transcriptions.
    EXPECT_EQ(listing.selectedCollectionProjectsModel()->count(), 4);
    EXPECT_FALSE(listing.canEditSelectedCollection());
}

TEST(LibraryListing, theStoresReloadAnnouncesWhatItsScanChangedOnTheListing)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Library"));
    makeFolder(root, QStringLiteral("Blue Bossa"), {QStringLiteral("Blue Bossa.pdf")});
    ProjectStore::Options options;
    // Puts the folders file inside the temporary directory instead of the standard location.
    options.projectFoldersPath = dir.filePath(QStringLiteral("folders.json"));
    ProjectStore store(ProjectScanner{root}, std::make_unique<FakeEngineService>(), options);
    // The listing belongs to the store; it is watched here but changed only through the store.
    const LibraryListing *listing = store.listing();
    SignalLog log(listing);

    store.reload();
    std::set<std::string> announced = log.take();
    // Checked with contains, since a scan may announce other lists as well.
    EXPECT_TRUE(announced.contains("projectsChanged"));
    EXPECT_TRUE(announced.contains("filteredProjectsChanged"));
    EXPECT_EQ(listing->filteredProjectsModel()->count(), 1);

    // A scan that finds what is listed changes nothing.
    store.reload();
    EXPECT_EQ(log.take(), std::set<std::string>{});

    // The new folder is not seen until the next reload, so the query first filters the one listed
    // song away.
    makeFolder(root, QStringLiteral("So What"), {QStringLiteral("So What.pdf")});
    store.setQuery(QStringLiteral("so what"));
    EXPECT_EQ(log.take(), (std::set<std::string>{"queryChanged", "filteredProjectsChanged"}));
    EXPECT_EQ(listing->filteredProjectsModel()->count(), 0);
    store.reload();
    announced = log.take();
    EXPECT_TRUE(announced.contains("projectsChanged"));
    EXPECT_TRUE(announced.contains("filteredProjectsChanged"));
    EXPECT_EQ(listing->filteredProjectsModel()->count(), 1);
}

} // namespace
