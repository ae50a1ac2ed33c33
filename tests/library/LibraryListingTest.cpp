#include "library/LibraryListing.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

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

std::vector<QString> ids(const std::vector<BrizProject> &projects)
{
    std::vector<QString> result;
    for (const BrizProject &p : projects)
        result.push_back(p.id);
    return result;
}

const std::vector<BrizProject> kLibrary = {
    song("a", "Blue Moon", "Ella", "Chart"),
    song("b", "Autumn Leaves", "Miles", "Vocal Chart"),
    song("c", "So What", "Miles Davis", "Nashville Chart"),
};

struct FilterCase {
    QString query;
    std::optional<SheetKind> filter;
    std::vector<QString> kept;
};

TEST(LibraryListing, filtersBySearchAndKindByContainment)
{
    const std::vector<FilterCase> cases = {
        {"", std::nullopt, {"a", "b", "c"}},      {"moon", std::nullopt, {"a"}}, // title, any case
        {"MILES", std::nullopt, {"b", "c"}},                                     // artist
        {" ", std::nullopt, {"a", "b", "c"}}, // not trimmed: every title has a space
        {"", SheetKind::velora, {"a", "b", "c"}}, {"", SheetKind::vocal, {"b"}},
        {"davis", SheetKind::nashville, {"c"}},   {"moon", SheetKind::vocal, {}},
    };
    for (const FilterCase &c : cases) {
        EXPECT_EQ(ids(LibraryListing::filtered(kLibrary, c.query, c.filter)), c.kept)
            << c.query.toStdString() << " / " << (c.filter ? c.filter->title().toStdString() : "none");
    }
}

TEST(LibraryListing, theLocalLibraryFollowsTheUserFoldersOnlyWhenTheLibraryHasTranscriptions)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    BrizCollection gigs;
    gigs.id = QUuid::createUuid();
    gigs.name = QStringLiteral("Gigs");
    EXPECT_EQ(LibraryListing::collections({gigs}, {}, now), std::vector<BrizCollection>{gigs});

    const QDateTime older = now.addDays(-3), newer = now.addDays(-1);
    const std::vector<BrizProject> library = {
        song("x", "X", "", "Chart", older), song("y", "Y", "", "Chart", newer), song("z", "Z", "", "Chart")};
    const std::vector<BrizCollection> all = LibraryListing::collections({gigs}, library, now);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.front(), gigs);
    const BrizCollection &local = all.back();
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
    second.projectIDs = {"c", "gone", "a"};
    const std::vector<BrizCollection> all = {first, second};

    EXPECT_EQ(LibraryListing::selectedCollection(all, second.id), second);
    EXPECT_EQ(LibraryListing::selectedCollection(all, QUuid::createUuid()), first);
    EXPECT_EQ(LibraryListing::selectedCollection(all, std::nullopt), first);
    EXPECT_EQ(LibraryListing::selectedCollection({}, second.id), std::nullopt);

    // Library order, not the folder's; ids with nothing on disk are skipped.
    EXPECT_EQ(ids(LibraryListing::collectionProjects(second, kLibrary)), (std::vector<QString>{"a", "c"}));
    EXPECT_TRUE(LibraryListing::collectionProjects(std::nullopt, kLibrary).empty());
    const BrizCollection local = LibraryListing::collections({}, kLibrary, QDateTime()).back();
    EXPECT_EQ(ids(LibraryListing::collectionProjects(local, kLibrary)), ids(kLibrary));
}

TEST(LibraryListing, onlyTheLocalLibraryIsReadOnly)
{
    EXPECT_FALSE(LibraryListing::canEdit(LibraryListing::localLibraryID()));
    EXPECT_TRUE(LibraryListing::canEdit(QUuid::createUuid()));
    EXPECT_TRUE(LibraryListing::canEdit(std::nullopt));
}

} // namespace
