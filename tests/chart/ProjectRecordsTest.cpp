/*
 * Unit tests for the project and collection records. They check four things: how a BrizProject
 * formats its duration, finds stem files and decides whether its chart is editable; how
 * ProjectStem picks icon names; how SheetKind maps between raw values, titles and ids; and how a
 * BrizCollection round-trips through JSON. Each test builds its records directly, so no test
 * depends on another, and only the stem test touches the disk, through a TestHome folder. The
 * collection tests share one record from sampleCollection and assert both the encoded keys and
 * that decoding gives back an equal record.
 */
#include "chart/BrizCollection.h"
#include "chart/BrizProject.h"
#include "chart/SheetKind.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace brisola;
using nlohmann::json;

// Each case traces the formatting. 185.9 seconds drops its fraction to 185, giving 3 minutes and 5
// seconds, so "03:05". Minutes are not folded into hours, so 6000 gives "100:00". Absent, NaN,
// infinite, negative and huge values all expect the placeholder.
TEST(BrizProject, durationTextShowsWholeMinutesAndSeconds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> duration;
        const char *text;
    };
    const Case cases[] = {
        {std::nullopt, "--:--"}, {0.0, "00:00"}, {59.9, "00:59"}, {185.9, "03:05"}, {3600.0, "60:00"},
        {6000.0, "100:00"},      {nan, "--:--"}, {inf, "--:--"},  {-5.0, "--:--"},  {1e300, "--:--"},
    };
    for (const Case &c : cases) {
        // A fresh project per case keeps one case's duration from carrying into the next.
        BrizProject project;
        project.duration = c.duration;
        // The streamed value labels a failure with its input, using -1 for an absent duration.
        EXPECT_EQ(project.durationText(), QLatin1String(c.text)) << (c.duration ? *c.duration : -1);
    }
}

// Four files are created, but only vocals and bass are expected. Vocals comes first even though
// bass is created first, and piano.wav and drums.mp3 are left out, so the listing does not follow
// directory contents or creation order.
TEST(BrizProject, availableStemsListsKnownStemFilesInFixedOrder)
{
    const test::TestHome home;
    const QDir folder(home.path() + QStringLiteral("/Song"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("Stems")));
    for (const char *name : {"bass.wav", "vocals.wav", "piano.wav", "drums.mp3"}) {
        QFile file(folder.filePath(QStringLiteral("Stems/") + QLatin1String(name)));
        // Opening for writing creates an empty file; only its existence matters here.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    BrizProject project;
    project.folderURL = QUrl::fromLocalFile(folder.path());
    const auto stems = project.availableStems();
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0].name, QStringLiteral("vocals"));
    EXPECT_EQ(stems[0].url, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Stems/vocals.wav"))));
    EXPECT_EQ(stems[1].name, QStringLiteral("bass"));

    // A folder that does not exist and an empty URL must both give an empty list rather than fail.
    project.folderURL = QUrl::fromLocalFile(home.path() + QStringLiteral("/Missing"));
    EXPECT_TRUE(project.availableStems().empty());
    project.folderURL = QUrl();
    EXPECT_TRUE(project.availableStems().empty());
}

// The PDF, audio and MusicXML URLs alone do not make the chart editable, but setting any one of
// the four listed chart sources does.
TEST(BrizProject, editableWhenAChartSourceIsNamed)
{
    BrizProject project;
    project.pdfURL = QUrl::fromLocalFile(QStringLiteral("/p/Song.pdf"));
    project.audioURL = QUrl::fromLocalFile(QStringLiteral("/p/Song.mp3"));
    project.musicXMLURL = QUrl::fromLocalFile(QStringLiteral("/p/Song.musicxml"));
    EXPECT_FALSE(project.isEditableChart());
    // Pointers to members let one loop set each source field in turn on a fresh copy, so each
    // field is proven sufficient on its own.
    for (auto field : {&BrizProject::chartDocumentURL, &BrizProject::mscxURL, &BrizProject::chordsURL,
                       &BrizProject::metroURL}) {
        BrizProject editable = project;
        editable.*field = QUrl::fromLocalFile(QStringLiteral("/p/file"));
        EXPECT_TRUE(editable.isEditableChart());
    }
}

// Matching is exact and case-sensitive: "Vocals" and the empty name fall back to "music", and
// "other" shares the guitar icon.
TEST(ProjectStem, iconResourceMatchesNamesExactly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"vocals", "voice"},  {"drums", "drums"}, {"bass", "bass"},    {"other", "guitar"},
        {"guitar", "guitar"}, {"piano", "piano"}, {"Vocals", "music"}, {"", "music"},
    };
    for (auto [name, icon] : cases)
        EXPECT_EQ(ProjectStem::iconResource(QLatin1String(name)), QLatin1String(icon)) << name;
}

// fromRawValue accepts raw values only. It rejects a title ("Drum Sheet") and differently cased
// text ("chart"), and it yields a value that tests false on no match. The velora kind's raw value
// is "Chart", and of the four cases only three are selectable; drums is not.
TEST(SheetKind, rawValuesTitlesAndSelectableKinds)
{
    EXPECT_EQ(SheetKind::fromRawValue(u"Nashville Chart"), SheetKind(SheetKind::nashville));
    EXPECT_EQ(SheetKind::fromRawValue(u"Drums"), SheetKind(SheetKind::drums));
    EXPECT_FALSE(SheetKind::fromRawValue(u"Drum Sheet"));
    EXPECT_FALSE(SheetKind::fromRawValue(u"chart"));
    EXPECT_EQ(SheetKind(SheetKind::velora).rawValue(), QStringLiteral("Chart"));
    EXPECT_EQ(SheetKind(SheetKind::vocal).title(), QStringLiteral("Vocal Chart"));
    EXPECT_EQ(SheetKind(SheetKind::drums).title(), QStringLiteral("Drum Sheet"));
    EXPECT_EQ(SheetKind(SheetKind::drums).id(), QStringLiteral("Drums"));
    EXPECT_EQ(SheetKind::allCases.size(), 4u);
    EXPECT_EQ(SheetKind::selectable, (std::array{SheetKind::velora, SheetKind::vocal, SheetKind::nashville}));
    // Round trip: every case's raw value must parse back to the same kind.
    for (SheetKind kind : SheetKind::allCases)
        EXPECT_EQ(SheetKind::fromRawValue(kind.rawValue()), kind);
}

namespace {

// One fixed record is shared by the collection tests. Its updated time is 90.5 seconds after the
// start of 2001 in UTC, matching the encoded "updated" check, and it has no cover so the omission
// rule can be tested.
BrizCollection sampleCollection()
{
    return BrizCollection{
        .id = QUuid::fromString(QStringLiteral("{6f1c2d3e-0000-4000-8000-000000000001}")),
        .name = QStringLiteral("Gig / Saturday"),
        .summary = QStringLiteral("Set list"),
        .updated = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30, 500), QTimeZone::utc()),
        .transcriptionCount = 2,
        .tags = {QStringLiteral("live"), QStringLiteral("covers")},
        .coverURL = std::nullopt,
        .projectIDs = {QStringLiteral("/library/One"), QStringLiteral("/library/Two")},
    };
}

} // namespace

TEST(BrizCollection, writesEveryKeyAndDatesAsSecondsSince2001)
{
    const BrizCollection collection = sampleCollection();
    const json object = toJson(collection);
    // An absent cover is left out of the object rather than written as null.
    EXPECT_FALSE(object.contains("coverURL"));
    EXPECT_EQ(object["updated"], 90.5);
    // The UUID is written in uppercase without braces.
    EXPECT_EQ(object["id"], "6F1C2D3E-0000-4000-8000-000000000001");
    EXPECT_EQ(object["tags"], json({"live", "covers"}));
    EXPECT_EQ(brizCollectionFromJson(object), collection);

    BrizCollection covered = collection;
    covered.coverURL = QUrl::fromLocalFile(QStringLiteral("/covers/My Cover.png"));
    const json withCover = toJson(covered);
    // The cover is written as a file URL with the space percent-encoded.
    EXPECT_EQ(withCover["coverURL"], "file:///covers/My%20Cover.png");
    EXPECT_EQ(brizCollectionFromJson(withCover), covered);

    json nullCover = toJson(collection);
    // On decode, a null cover counts as absent and unknown keys such as "extra" are ignored, so
    // the result still equals the plain record.
    nullCover["coverURL"] = nullptr;
    nullCover["extra"] = true;
    EXPECT_EQ(brizCollectionFromJson(nullCover), collection);

    // An invalid date cannot become a seconds count, so encoding itself throws.
    covered.updated = QDateTime();
    EXPECT_THROW(toJson(covered), BrizCollectionCodingError);
}

TEST(BrizCollection, aMissingOrWronglyTypedKeyFailsTheRecord)
{
    // Each required key is removed in turn from a fresh object. coverURL is not in the list
    // because it is optional.
    for (const char *key : {"id", "name", "summary", "updated", "transcriptionCount", "tags", "projectIDs"}) {
        json object = toJson(sampleCollection());
        object.erase(key);
        EXPECT_THROW(brizCollectionFromJson(object), BrizCollectionCodingError) << key;
    }
    // A tag list holding a number, a fractional count, a date given as text, an unparsable id, a
    // null name and a non-string cover each fail the whole record.
    const std::pair<const char *, json> wrong[] = {
        {"tags", json({"a", 1})},   {"transcriptionCount", json(2.5)}, {"updated", json("2025-01-01")},
        {"id", json("not-a-uuid")}, {"name", json(nullptr)},           {"coverURL", json(3)},
    };
    for (const auto &[key, value] : wrong) {
        json object = toJson(sampleCollection());
        object[key] = value;
        EXPECT_THROW(brizCollectionFromJson(object), BrizCollectionCodingError) << key;
    }
    // A top-level value that is not an object is refused as well.
    EXPECT_THROW(brizCollectionFromJson(json::array()), BrizCollectionCodingError);
}
