/*
 * Exercises ProjectStore directly from C++. A fixture gives each test a temporary home, a library
 * root under its data folder, the standard path of the project-folders file, a clock the test can
 * move, a fake file panel and a fake engine service, all handed over through Options. Tests seed
 * the store either from folders on disk plus reload, or directly through setProjects and
 * setUserProjects. They then check the lists it derives, the JSON it writes to the folders file,
 * and the signals and list models QML reads. Fixed UUIDs and update times keep comparisons with
 * decoded files exact.
 */
#include "library/ProjectStore.h"
#include "core/DateText.h"
#include "core/UuidText.h"
#include "library/ProjectFoldersFile.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>
#include <utility>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

// Times are built in UTC so that equality with times decoded from the folders file does not depend
// on the machine's zone.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// The id doubles as a local path for folderURL; created defaults to 0, so unless a test passes a
// value every project has the same creation time.
BrizProject project(const QString &id, const QString &title, const QString &genre = QStringLiteral("Chart"),
                    const QString &artist = QStringLiteral("Local"), qint64 created = 0)
{
    BrizProject p;
    p.id = id;
    p.title = title;
    p.artist = artist;
    p.genre = genre;
    p.created = at(created);
    p.folderURL = QUrl::fromLocalFile(id);
    return p;
}

BrizCollection folder(const char *uuid, const QString &name, QStringList ids = {})
{
    BrizCollection f;
    // The UUID text must parse, since the optional is dereferenced without a check.
    f.id = *parseUuid(QString::fromLatin1(uuid));
    f.name = name;
    f.updated = at(1'000'000'000);
    // The count is taken before ids is moved from, because the moved-from list is no longer
    // reliable to read.
    f.transcriptionCount = ids.size();
    f.projectIDs = std::move(ids);
    return f;
}

QStringList titles(const std::vector<BrizProject> &projects)
{
    QStringList list;
    for (const BrizProject &p : projects)
        list << p.title;
    return list;
}

class StoreTest : public ::testing::Test {
protected:
    TestHome home;
    // Members initialise in declaration order, so root and foldersPath are computed only after
    // home has been set up.
    QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    QString foldersPath = ProjectFoldersFile::standardPath();
    // The store reads this member through the lambda below at each call, so a test moves time by
    // assigning to it between calls.
    QDateTime clock = at(1'700'000'000);
    std::shared_ptr<FakeFilePanel> panel = std::make_shared<FakeFilePanel>();
    // Points at the fake after ownership passes to the store; it is valid only while the store
    // from makeStore lives.
    FakeEngineService *engine = nullptr;

    std::unique_ptr<ProjectStore> makeStore()
    {
        auto fake = std::make_unique<FakeEngineService>();
        engine = fake.get();
        ProjectStore::Options options;
        // Captures this rather than a copy of the time, so later changes to clock are seen by the
        // store.
        options.clock = [this] { return clock; };
        options.filePanel = panel;
        return std::make_unique<ProjectStore>(ProjectScanner{root}, std::move(fake), options);
    }

    void writeFolders(const std::vector<BrizCollection> &folders)
    {
        // Encoding is assumed to succeed for well-formed folders, so the optional is dereferenced.
        writeFile(foldersPath, *ProjectFoldersFile::encode(folders));
    }

    std::vector<BrizCollection> foldersOnDisk() const
    {
        // A missing file and a file that fails to decode both come back as an empty list.
        return ProjectFoldersFile::decode(readAll(foldersPath)).value_or(std::vector<BrizCollection>{});
    }
};

} // namespace

TEST_F(StoreTest, startsWithItsInitialValuesAndReadsNothing)
{
    // A transcription already sits on disk, yet the store must report an empty library until
    // reload is called.
    makeFolder(root, QStringLiteral("song"), {"song.pdf"});
    const auto store = makeStore();
    EXPECT_TRUE(store->projects().empty());
    EXPECT_TRUE(store->selectedID().isEmpty());
    EXPECT_FALSE(store->selectedCollectionID());
    EXPECT_TRUE(store->query().isEmpty());
    EXPECT_FALSE(store->selectedFilter());
    EXPECT_TRUE(store->importedAudioURL().isEmpty());
    // The default imported duration is 90 seconds, not zero.
    EXPECT_EQ(store->importedAudioDurationSeconds(), 90.0);
    EXPECT_TRUE(store->savePDFURL().isEmpty());
    EXPECT_TRUE(store->chartName().isEmpty());
    EXPECT_TRUE(store->draftProjectName().isEmpty());
    EXPECT_TRUE(store->draftProjectCoverURL().isEmpty());
    EXPECT_TRUE(store->userProjects().empty());
    EXPECT_EQ(store->selectedKind(), SheetKind::velora);
    EXPECT_TRUE(store->detectBassChords());
    EXPECT_EQ(store->status(), "Ready to create your chart");
    EXPECT_FALSE(store->isProcessing());
    EXPECT_FALSE(store->isUploading());
    EXPECT_EQ(store->uploadProgress(), 0.0);
    EXPECT_FALSE(store->showComingSoonNotice());
    EXPECT_EQ(store->progressStep(), 0);
    EXPECT_TRUE(store->pendingReaderProjectID().isEmpty());
    // The local library has a fixed identifier with this exact text, the same in every run.
    EXPECT_EQ(uuidText(ProjectStore::localLibraryID()), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(store->engine(), engine);
    // Constructing the store must not reach the engine service at all.
    EXPECT_EQ(engine->calls, 0);
}

TEST_F(StoreTest, firstReloadOfAnEmptyLibrary)
{
    const auto store = makeStore();
    store->reload();
    EXPECT_TRUE(store->projects().empty());
    EXPECT_TRUE(store->userProjects().empty());
    EXPECT_TRUE(store->selectedID().isEmpty());
    EXPECT_FALSE(store->selectedCollectionID());
    EXPECT_EQ(store->status(), "Local library loaded");
    // Reloading a missing library root creates the folder.
    EXPECT_TRUE(QFileInfo(root).isDir());
    // With no folders and no transcriptions there is nothing to select, and editing is allowed.
    EXPECT_TRUE(store->collections().empty());
    EXPECT_FALSE(store->selectedCollection());
    EXPECT_TRUE(store->selectedCollectionProjects().empty());
    EXPECT_TRUE(store->canEditSelectedCollection());
    // Reading never writes the folders file; it only appears once a folder is created or changed.
    EXPECT_FALSE(QFileInfo::exists(foldersPath));
}

TEST_F(StoreTest, reloadSelectsTheFirstTranscriptionAndTheLocalLibrary)
{
    makeFolder(root, QStringLiteral("one"), {"One.pdf"});
    makeFolder(root, QStringLiteral("two"), {"Two.pdf"});
    const auto store = makeStore();
    store->reload();
    ASSERT_EQ(store->projects().size(), 2u);
    EXPECT_EQ(store->selectedID(), store->projects().front().id);
    EXPECT_EQ(store->selectedCollectionID(), ProjectStore::localLibraryID());
    // The local library is derived from the scan, so it is never editable.
    EXPECT_FALSE(store->canEditSelectedCollection());

    const std::vector<BrizCollection> collections = store->collections();
    ASSERT_EQ(collections.size(), 1u);
    const BrizCollection &local = collections.front();
    EXPECT_EQ(local.name, "Local library");
    EXPECT_EQ(local.summary, "Transcriptions saved on this Mac.");
    EXPECT_EQ(local.tags, QStringList{"Local"});
    EXPECT_EQ(local.transcriptionCount, 2);
    EXPECT_EQ(local.projectIDs, (QStringList{store->projects()[0].id, store->projects()[1].id}));
    // The local folder's update time is the newest creation time among its transcriptions.
    EXPECT_EQ(local.updated, std::max(store->projects()[0].created, store->projects()[1].created));
    // The local library is built without a cover.
    EXPECT_FALSE(local.coverURL);
    EXPECT_EQ(store->selectedCollectionProjects(), store->projects());
}

TEST_F(StoreTest, aStaleSelectionSurvivesAReload)
{
    const QString gone = makeFolder(root, QStringLiteral("gone"), {"Gone.pdf"});
    makeFolder(root, QStringLiteral("kept"), {"Kept.pdf"});
    const auto store = makeStore();
    store->reload();
    // The selected id is kept as text and is not checked against the projects list when a reload
    // drops it.
    store->setSelectedID(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    store->reload();
    EXPECT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->selectedID(), gone);
}

TEST_F(StoreTest, aFailedScanKeepsTheLibraryAndSaysWhy)
{
    makeFolder(root, QStringLiteral("song"), {"Song.pdf"});
    const auto store = makeStore();
    store->reload();
    ASSERT_EQ(store->projects().size(), 1u);
    // Replacing the library folder with a plain file makes the next scan fail.
    ASSERT_TRUE(QDir(root).removeRecursively());
    writeFile(root, "a file where the library should be");
    store->reload();
    // On a failed scan the previous projects stay in memory, and only the status changes, naming
    // the reason.
    EXPECT_EQ(store->projects().size(), 1u);
    EXPECT_TRUE(store->status().startsWith("Could not read the AI folder: The library folder"))
        << store->status().toStdString();
}

TEST_F(StoreTest, aFoldersFileThatDoesNotDecodeIsKeptAsideAndNeverOverwritten)
{
    writeFolders({folder("11111111-1111-1111-1111-111111111111", "Kept")});
    const auto store = makeStore();
    store->reload();
    ASSERT_EQ(store->userProjects().size(), 1u);

    // One record without "updated" rejects the file; the folders in memory stay.
    const QByteArray broken =
        R"([{"id":"22222222-2222-2222-2222-222222222222","name":"New","summary":"","transcriptionCount":0,"tags":[],"projectIDs":[]}])";
    writeFile(foldersPath, broken);
    store->reload();
    ASSERT_EQ(store->userProjects().size(), 1u);
    EXPECT_EQ(store->userProjects()[0].name, "Kept");
    // The unreadable file is left byte for byte as it was, until the store has to write.
    EXPECT_EQ(readAll(foldersPath), broken);

    store->setDraftProjectName(QStringLiteral("Gigs"));
    store->createProject();
    // Before writing, the store moves the broken file aside under a name suffixed with
    // ".unreadable-" and the fixture clock's instant in compact UTC form; the new file holds the
    // created folder first, then those kept in memory.
    EXPECT_EQ(readAll(foldersPath + ".unreadable-20231114T221320Z"), broken);
    const std::vector<BrizCollection> saved = foldersOnDisk();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "Gigs");
    EXPECT_EQ(saved[1].name, "Kept");
}

// Even with no reload, createProject must first read the existing file; otherwise the write would
// drop "From before".
TEST_F(StoreTest, aWriteBeforeTheFirstReloadKeepsTheFoldersOfTheFile)
{
    writeFolders({folder("11111111-1111-1111-1111-111111111111", "From before")});
    const auto store = makeStore();
    store->setDraftProjectName(QStringLiteral("New"));
    store->createProject();
    const std::vector<BrizCollection> saved = foldersOnDisk();
    ASSERT_EQ(saved.size(), 2u);
    // A new folder is placed in front of the existing ones.
    EXPECT_EQ(saved[0].name, "New");
    EXPECT_EQ(saved[1].name, "From before");
    EXPECT_EQ(store->userProjects(), saved);
}

TEST_F(StoreTest, aBrokenFileMetBeforeTheFirstReloadIsSetAsideToo)
{
    writeFile(foldersPath, "[{");
    const auto store = makeStore();
    store->setDraftProjectName(QStringLiteral("New"));
    store->createProject();
    EXPECT_EQ(readAll(foldersPath + ".unreadable-20231114T221320Z"), "[{");
    // After a broken file is set aside, only the new folder remains, since nothing could be
    // recovered from it.
    EXPECT_EQ(foldersOnDisk().size(), 1u);
}

TEST_F(StoreTest, searchAndKindFilter)
{
    const auto store = makeStore();
    store->setProjects({
        project("/l/a", "Piano Man"),
        project("/l/b", "Blue in Green", "Vocal Chart", "PIANO trio"),
        project("/l/c", "Take Five", "Nashville Chart"),
        project("/l/d", "So What", "Drum Sheet"),
        project("/l/e", "Solo", "Banjo Tab"),
    });
    struct Case {
        QString query;
        std::optional<SheetKind> filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"", std::nullopt, {"Piano Man", "Blue in Green", "Take Five", "So What", "Solo"}},
        {"piano", std::nullopt, {"Piano Man", "Blue in Green"}},
        {" ", std::nullopt, {"Piano Man", "Blue in Green", "Take Five", "So What"}},
        {"", SheetKind::velora, {"Piano Man", "Blue in Green", "Take Five"}},
        {"", SheetKind::vocal, {"Blue in Green"}},
        {"", SheetKind::drums, {"So What"}},
        {"five", SheetKind::nashville, {"Take Five"}},
        {"five", SheetKind::vocal, {}},
    };
    for (const Case &c : cases) {
        store->setQuery(c.query);
        store->setSelectedFilter(c.filter);
        EXPECT_EQ(titles(store->filteredProjects()), c.expected) << c.query.toStdString();
        // The list model must carry exactly the same records as the plain filtered list after
        // every change.
        EXPECT_EQ(store->filteredProjectsModel()->records(), store->filteredProjects());
    }
}

TEST_F(StoreTest, projectFindsTheRecordByItsExactIdAndCopiesIt)
{
    const auto store = makeStore();
    store->setProjects({project("/l/a", "Piano Man"), project("/l/b", "Take Five")});
    std::optional<BrizProject> found = store->project("/l/b");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Take Five");
    // Lookup is exact: a different case, a trailing slash or an empty id all find nothing.
    for (const QString &unknown : {QString("/l/c"), QString("/l/B"), QString("/l/b/"), QString()})
        EXPECT_FALSE(store->project(unknown)) << unknown.toStdString();
    // The copy is the caller's: a later change of the library leaves it as it was.
    store->setProjects({project("/l/b", "So What")});
    // The copy returned earlier keeps its old title after setProjects replaces the library.
    EXPECT_EQ(found->title, "Take Five");
    EXPECT_EQ(store->project("/l/b")->title, "So What");
    EXPECT_FALSE(store->project("/l/a"));
}

TEST_F(StoreTest, userFoldersComeFirstAndListOnlyTranscriptionsOnDisk)
{
    const auto store = makeStore();
    store->setProjects({project("/l/a", "A", "Chart", "Local", 30),
                        project("/l/b", "B", "Chart", "Local", 20),
                        project("/l/c", "C", "Chart", "Local", 10)});
    const BrizCollection gigs =
        folder("11111111-1111-1111-1111-111111111111", "Gigs", {"/l/c", "/deleted", "/l/a"});
    const BrizCollection empty = folder("22222222-2222-2222-2222-222222222222", "Empty");
    store->setUserProjects({gigs, empty});

    const std::vector<BrizCollection> all = store->collections();
    ASSERT_EQ(all.size(), 3u);
    // User folders come first, in the order they were set, and the local library comes last.
    EXPECT_EQ(all[0], gigs);
    EXPECT_EQ(all[1], empty);
    EXPECT_EQ(all[2].id, ProjectStore::localLibraryID());
    // The local library's time is the newest creation time: 30 wins over 20 and 10.
    EXPECT_EQ(all[2].updated, at(30));

    // No selection falls back to the first folder, and a folder lists in library order.
    EXPECT_EQ(store->selectedCollection(), gigs);
    // Projects are listed in library order (A before C), not in the folder's stored order (C
    // before A).
    EXPECT_EQ(titles(store->selectedCollectionProjects()), (QStringList{"A", "C"}));
    EXPECT_TRUE(store->canEditSelectedCollection());
    store->setSelectedCollectionID(empty.id);
    EXPECT_TRUE(store->selectedCollectionProjects().empty());
    store->setSelectedCollectionID(ProjectStore::localLibraryID());
    EXPECT_EQ(titles(store->selectedCollectionProjects()), (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(store->canEditSelectedCollection());
    // An id matching no collection falls back to the first folder, as if nothing were selected.
    store->setSelectedCollectionID(newUuid());
    EXPECT_EQ(store->selectedCollection(), gigs);
    EXPECT_EQ(store->selectedCollectionMap().value("name"), "Gigs");

    // An empty library has no local folder.
    store->setProjects({});
    // With no transcriptions the local library is not listed, leaving only the two user folders.
    EXPECT_EQ(store->collections().size(), 2u);
}

TEST_F(StoreTest, createProjectWritesTheFileExactly)
{
    const auto store = makeStore();
    store->reload();
    // The surrounding spaces and the newline are trimmed from the name.
    store->setDraftProjectName(QStringLiteral("  Gigs 2024 \n"));
    store->createProject();
    ASSERT_EQ(store->userProjects().size(), 1u);
    const BrizCollection &created = store->userProjects().front();
    EXPECT_EQ(created.name, "Gigs 2024");
    EXPECT_EQ(store->selectedCollectionID(), created.id);
    EXPECT_TRUE(store->draftProjectName().isEmpty());
    EXPECT_EQ(store->status(), "Project created");
    // The expected text pins down the whole encoding: compact JSON, keys in this order, an empty
    // summary, tags and projectIDs, and the number the encoder writes for the update time.
    const QByteArray expected = R"([{"id":")" + uuidText(created.id).toLatin1() +
                                R"(","name":"Gigs 2024","projectIDs":[],"summary":"","tags":[],)"
                                R"("transcriptionCount":0,"updated":721692800.0}])";
    EXPECT_EQ(readAll(foldersPath), expected);
    // The identifier is written in upper case.
    EXPECT_EQ(uuidText(created.id), uuidText(created.id).toUpper());
}

TEST_F(StoreTest, eachPickAsksThePanelForItsKindOfFile)
{
    const auto store = makeStore();
    store->reload();
    store->setDraftProjectName(QStringLiteral("Tour"));
    store->createProject();
    const QString folderID = uuidText(store->userProjects().front().id);
    QSignalSpy picked(store.get(), &ProjectStore::collectionCoverPicked);
    // Every pick gets the same answer, so only the kind of file asked for differs between rows.
    panel->answer = QUrl::fromLocalFile(QStringLiteral("/pics/cover.png"));

    const struct {
        const char *name;
        std::function<void()> pick;
        FileKind kind;
    } picks[] = {
        {"audio", [&] { store->pickAudio(); }, FileKind::Audio},
        {"new project's cover", [&] { store->pickProjectCover(); }, FileKind::Cover},
        {"folder's cover", [&] { store->pickCollectionCover(folderID); }, FileKind::Cover},
    };
    for (const auto &row : picks) {
        SCOPED_TRACE(row.name);
        row.pick();
        EXPECT_EQ(panel->lastRequest.kind, row.kind);
    }
    // The folder's cover is reported for the asker to set, with the folder it was asked for.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.first().at(0).toString(), folderID);
    EXPECT_EQ(picked.first().at(1).toUrl(), *panel->answer);
}

TEST_F(StoreTest, createProjectKeepsTheCoverAndRefusesABlankName)
{
    const auto store = makeStore();
    store->reload();
    store->setDraftProjectName(QStringLiteral(" \t "));
    store->createProject();
    EXPECT_EQ(store->status(), "Enter a name for the project");
    EXPECT_TRUE(store->userProjects().empty());
    EXPECT_FALSE(QFileInfo::exists(foldersPath));
    // A refused name is left in the draft unchanged, so the user can correct it.
    EXPECT_EQ(store->draftProjectName(), " \t ");

    panel->answer = QUrl::fromLocalFile(QStringLiteral("/pics/a b.png"));
    store->pickProjectCover();
    ASSERT_EQ(panel->shown, 1);
    EXPECT_EQ(store->draftProjectCoverURL(), *panel->answer);
    // Clearing the answer stands for a cancelled panel, which must leave the cover picked before
    // in place.
    panel->answer.reset();
    store->pickProjectCover();
    EXPECT_EQ(store->draftProjectCoverURL(), QUrl::fromLocalFile(QStringLiteral("/pics/a b.png")));

    store->setDraftProjectName(QStringLiteral("Covered"));
    store->createProject();
    // Creating a project consumes the draft cover.
    EXPECT_TRUE(store->draftProjectCoverURL().isEmpty());
    // In the JSON file, slashes are escaped as "\/" and the space in the path is percent-encoded;
    // decoding it gives the original local file back.
    EXPECT_TRUE(readAll(foldersPath).contains(R"("coverURL":"file:\/\/\/pics\/a%20b.png")"));
    EXPECT_EQ(foldersOnDisk().front().coverURL, QUrl::fromLocalFile(QStringLiteral("/pics/a b.png")));
}

TEST_F(StoreTest, toggleAddsThenRemovesAndRemoveKeepsTheDate)
{
    const auto store = makeStore();
    store->reload();
    const BrizProject song = project("/l/song", "Song");
    store->setUserProjects({folder("11111111-1111-1111-1111-111111111111", "Gigs", {"/l/other"})});
    // gigs is a copy taken now; later calls still find the folder by its id even though the copy
    // goes stale.
    const BrizCollection gigs = store->userProjects().front();

    clock = at(1'800'000'000);
    store->toggle(song, gigs);
    // Toggling appends the project at the end, raises the count and stamps the folder with the
    // current clock.
    EXPECT_EQ(store->userProjects()[0].projectIDs, (QStringList{"/l/other", "/l/song"}));
    EXPECT_EQ(store->userProjects()[0].transcriptionCount, 2);
    EXPECT_EQ(store->userProjects()[0].updated, at(1'800'000'000));
    EXPECT_EQ(foldersOnDisk(), store->userProjects());

    clock = at(1'900'000'000);
    store->toggle(song, gigs);
    EXPECT_EQ(store->userProjects()[0].projectIDs, QStringList{"/l/other"});
    EXPECT_EQ(store->userProjects()[0].updated, at(1'900'000'000));

    clock = at(2'000'000'000);
    // The folder id text is matched regardless of case. The lower-case toggle removes "/l/other"
    // and the upper-case one adds it back; had the first been ignored, the folder would end up
    // empty.
    store->toggle(QStringLiteral("/l/other"), uuidText(gigs.id).toLower());
    store->toggle(QStringLiteral("/l/other"), uuidText(gigs.id));
    EXPECT_EQ(store->userProjects()[0].projectIDs, (QStringList{"/l/other"}));
    const QDateTime before = store->userProjects()[0].updated;
    clock = at(2'100'000'000);
    store->remove(project("/l/other", "Other"), gigs);
    EXPECT_TRUE(store->userProjects()[0].projectIDs.isEmpty());
    EXPECT_EQ(store->userProjects()[0].transcriptionCount, 0);
    // Removing a project changes the count but leaves the update time as it was, unlike toggle.
    EXPECT_EQ(store->userProjects()[0].updated, before);
    EXPECT_EQ(foldersOnDisk(), store->userProjects());
}

TEST_F(StoreTest, theLocalLibraryCannotBeChangedOrDeleted)
{
    makeFolder(root, QStringLiteral("song"), {"Song.pdf"});
    const auto store = makeStore();
    store->reload();
    const BrizCollection local = store->collections().back();
    ASSERT_EQ(local.id, ProjectStore::localLibraryID());
    store->toggle(store->projects().front(), local);
    store->remove(store->projects().front(), local);
    store->deleteSelectedCollection();
    // None of the three calls changes anything, so the folders file is never written.
    EXPECT_FALSE(QFileInfo::exists(foldersPath));
    EXPECT_EQ(store->selectedCollectionID(), ProjectStore::localLibraryID());
}

TEST_F(StoreTest, deletingAFolderSelectsTheNextOne)
{
    makeFolder(root, QStringLiteral("song"), {"Song.pdf"});
    const auto store = makeStore();
    store->reload();
    store->setDraftProjectName(QStringLiteral("Only"));
    store->createProject();
    store->deleteSelectedCollection();
    EXPECT_TRUE(store->userProjects().empty());
    // Deleting the only user folder moves the selection to the next collection, the local library.
    EXPECT_EQ(store->selectedCollectionID(), ProjectStore::localLibraryID());
    // The file is rewritten as an empty list rather than removed, and the transcriptions on disk
    // stay.
    EXPECT_EQ(readAll(foldersPath), "[]");
    EXPECT_TRUE(QFileInfo::exists(root + "/song/Song.pdf"));

    store->setProjects({});
    store->setDraftProjectName(QStringLiteral("Again"));
    store->createProject();
    store->deleteSelectedCollection();
    // With no transcriptions there is no local library to fall to, so the selection is cleared.
    EXPECT_FALSE(store->selectedCollectionID());
}

TEST_F(StoreTest, qmlPropertiesReadAndWriteTheTypedValues)
{
    const auto store = makeStore();
    store->setProjects({project("/l/a", "A", "Vocal Chart"), project("/l/b", "B")});
    EXPECT_EQ(store->property("selectedKind").toString(), "Chart");
    EXPECT_TRUE(store->setProperty("selectedKind", "Nashville Chart"));
    EXPECT_EQ(store->selectedKind(), SheetKind::nashville);
    // Text that names no kind is ignored and the previous kind stays.
    store->setProperty("selectedKind", "Banjo");
    EXPECT_EQ(store->selectedKind(), SheetKind::nashville);

    QSignalSpy filtered(store.get(), &ProjectStore::filteredProjectsChanged);
    store->setProperty("selectedFilter", "Vocal Chart");
    EXPECT_EQ(store->selectedFilter(), SheetKind::vocal);
    // Setting the filter raises filteredProjectsChanged exactly once, and only the vocal project
    // remains.
    EXPECT_EQ(filtered.count(), 1);
    EXPECT_EQ(store->property("filteredProjects").value<ProjectListModel *>()->count(), 1);
    // An empty string clears the filter.
    store->setProperty("selectedFilter", "");
    EXPECT_FALSE(store->selectedFilter());

    // Collection ids are written from QML as UUID text, and an empty string clears the selection.
    store->setProperty("selectedCollectionID", "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(store->selectedCollectionID(), ProjectStore::localLibraryID());
    EXPECT_FALSE(store->property("canEditSelectedCollection").toBool());
    EXPECT_EQ(store->property("selectedCollection").toMap().value("name"), "Local library");
    store->setProperty("selectedCollectionID", "");
    EXPECT_FALSE(store->selectedCollectionID());
}

// Every published property announces a change, and only a change.
TEST_F(StoreTest, everyPropertyNotifies)
{
    const auto store = makeStore();
    const QMetaObject *meta = store->metaObject();
    const QVariantMap writes{
        {"selectedID", "/x"},
        {"query", "q"},
        {"importedAudioURL", QUrl("file:///a.wav")},
        {"importedAudioDurationSeconds", 12.5},
        {"savePDFURL", QUrl("file:///a.pdf")},
        {"chartName", "n"},
        {"draftProjectName", "d"},
        {"draftProjectCoverURL", QUrl("file:///c.png")},
        {"detectBassChords", false},
        {"showComingSoonNotice", true},
        {"pendingReaderProjectID", "/p"},
    };
    // Only the collaborators, which live as long as the store, may go without a signal.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        EXPECT_TRUE(property.hasNotifySignal() || property.isConstant()) << property.name();
    }
    for (auto it = writes.begin(); it != writes.end(); ++it) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(it.key().toLatin1()));
        QSignalSpy spy(store.get(), property.notifySignal());
        ASSERT_TRUE(store->setProperty(it.key().toLatin1(), it.value())) << it.key().toStdString();
        // The same value is written a second time; a spy count of 1 proves that an unchanged write
        // stays silent.
        store->setProperty(it.key().toLatin1(), it.value());
        EXPECT_EQ(spy.count(), 1) << it.key().toStdString();
        EXPECT_EQ(store->property(it.key().toLatin1()), it.value()) << it.key().toStdString();
    }
    // The pipeline's state is read-only to the views; the store's own setters announce it.
    const std::vector<std::pair<const char *, std::function<void()>>> pipeline = {
        {"status", [&] { store->setStatus(QStringLiteral("s")); }},
        {"isProcessing", [&] { store->setIsProcessing(true); }},
        {"isUploading", [&] { store->setIsUploading(true); }},
        {"uploadProgress", [&] { store->setUploadProgress(0.5); }},
        {"progressStep", [&] { store->setProgressStep(3); }},
    };
    for (const auto &[name, set] : pipeline) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        // These pipeline properties have no QML setter, so only the store's own methods change
        // them.
        EXPECT_FALSE(property.isWritable()) << name;
        QSignalSpy spy(store.get(), property.notifySignal());
        set();
        set();
        EXPECT_EQ(spy.count(), 1) << name;
    }
}

// The list models stay consistent through reloads, keystrokes and folder changes.
TEST_F(StoreTest, listModelsStayConsistent)
{
    for (int i = 0; i < 12; ++i)
        makeFolder(root, QStringLiteral("song-%1").arg(i), {QStringLiteral("Song %1.pdf").arg(i)});
    const auto store = makeStore();
    // Fatal mode aborts at the first inconsistency in the signals a model emits, so every step
    // below must keep all five models valid.
    QAbstractItemModelTester t1(store->projectsModel(),
                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(store->filteredProjectsModel(),
                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(store->collectionsModel(),
                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t4(store->userProjectsModel(),
                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t5(store->selectedCollectionProjectsModel(),
                                QAbstractItemModelTester::FailureReportingMode::Fatal);
    store->reload();
    EXPECT_EQ(store->projectsModel()->count(), 12);
    QSignalSpy resets(store->filteredProjectsModel(), &QAbstractItemModel::modelReset);
    // The list repeats "Song 1" and goes from narrow to wide and back, covering a no-op,
    // insertions and removals.
    for (const QString query : {"S", "So", "Song 1", "Song 1", "Song", "", "2", "Song 11"}) {
        store->setQuery(query);
        EXPECT_EQ(store->filteredProjectsModel()->records(), store->filteredProjects())
            << query.toStdString();
    }
    // Narrowing and widening a search moves rows; it never resets the list.
    EXPECT_EQ(resets.count(), 0);

    store->setDraftProjectName(QStringLiteral("A"));
    store->createProject();
    store->toggle(store->projects()[3], store->userProjects()[0]);
    store->toggle(store->projects()[1], store->userProjects()[0]);
    EXPECT_EQ(store->selectedCollectionProjectsModel()->count(), 2);
    // Removing a transcription that sits in a folder and reloading must shrink the folder's list
    // without breaking the models.
    ASSERT_TRUE(QDir(root + "/song-4").removeRecursively());
    store->reload();
    EXPECT_EQ(store->collectionsModel()->records(), store->collections());
    EXPECT_EQ(store->selectedCollectionProjectsModel()->records(), store->selectedCollectionProjects());

    const QModelIndex first = store->projectsModel()->index(0);
    EXPECT_EQ(first.data(ProjectListModel::IdRole).toString(), store->projects()[0].id);
    // A project without a key shows "--".
    EXPECT_EQ(first.data(ProjectListModel::KeyRole).toString(), "--");
    // A project without a tempo gives an invalid value rather than zero.
    EXPECT_FALSE(first.data(ProjectListModel::BpmRole).isValid());
    EXPECT_EQ(first.data(ProjectListModel::PdfURLRole).toUrl(), store->projects()[0].pdfURL);
    EXPECT_TRUE(store->projectsModel()->roleNames().values().contains("chartDocumentURL"));
}

TEST(ProjectStoreFolders, anUnwritableFolderKeepsTheChangesInMemory)
{
    const TestHome home;
    // A plain file named Documents stands where a folder is needed, so the folders file can never
    // be created beneath it.
    const QString blocker = QDir(home.path()).filePath(QStringLiteral("Documents"));
    writeFile(blocker, "not a folder");
    ProjectStore::Options options;
    options.projectFoldersPath = blocker + QStringLiteral("/Brisola/project-folders.json");
    ProjectStore store(ProjectScanner{QDir(home.path()).filePath(QStringLiteral("Library"))},
                       std::make_unique<FakeEngineService>(), options);
    store.reload();
    for (const char *name : {"Same", "Same"}) {
        store.setDraftProjectName(QString::fromUtf8(name));
        store.createProject();
    }
    EXPECT_EQ(store.userProjects().size(), 2u);
    // The failed write does not show in the status; the changes stay in memory.
    EXPECT_EQ(store.status(), "Project created");
    store.toggle(QStringLiteral("/l/a"), uuidText(store.userProjects()[1].id));
    EXPECT_EQ(store.userProjects()[1].projectIDs, QStringList{"/l/a"});
    // The blocking file must be left untouched by the failed writes.
    EXPECT_EQ(readAll(blocker), "not a folder");
}
