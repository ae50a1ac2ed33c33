/*
 * Tests the sections file codec and the sections list model that keeps that file in step.
 * ScoreSectionsFile::decode turns a JSON array into ScoreSection values and rejects the whole file
 * on a structural fault, while it drops single boxes that are out of range, pages below zero and
 * later copies of an id; encode writes them back. The fixture points a ScoreSectionsModel at a
 * project whose folder is a temporary directory, so every test reads and writes sections.json
 * there. The helpers write raw bytes, read them back and list the "damaged-" copies kept beside
 * the file.
 */
#include "reader/ScoreSectionsFile.h"
#include "reader/ScoreSectionsModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace brisola;

namespace {

// Upper-case form of an id: encode writes ids this way, and decode also accepts the lower-case
// spelling used in several cases.
const char *const upperId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

class ScoreSectionsTest : public ::testing::Test {
protected:
    // The project carries only a folder URL, which is all the model needs to find sections.json.
    void SetUp() override
    {
        BrizProject project;
        project.folderURL = QUrl::fromLocalFile(dir.path());
        model.setProject(project);
    }
    // The sections file sits at the root of the project folder, so load and save in the model and
    // in ScoreSectionsFile meet at this path.
    QString sectionsPath() const { return dir.filePath(QStringLiteral("sections.json")); }
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(sectionsPath());
        // An ASSERT inside a void helper returns only from the helper, so a failed open is
        // reported but the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray fileBytes() const
    {
        QFile file(sectionsPath());
        // A missing or unopenable file reads as empty bytes, which differs from the two bytes "[]"
        // that an empty list saves as.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList damagedCopies() const
    {
        // Matches every aside copy whatever suffix follows "damaged-", so the count shows how many
        // copies were made.
        return QDir(dir.path()).entryList({QStringLiteral("sections.json.damaged-*")}, QDir::Files);
    }
    // Declared before the model, so the directory exists when SetUp runs and outlives the model.
    QTemporaryDir dir;
    ScoreSectionsModel model;
};

} // namespace

// One bad field anywhere rejects the file. A page of 2.0 passes because it is whole, but 2.5 does
// not, and 2^63 fails because it is one past the int64 maximum. An id in braces, bounds as four
// flat numbers, a title given as a number, or an object in place of an array all count as faults.
TEST(ScoreSectionsFile, decodesTolerantlyWhereAllowedAndRejectsTheWholeFileOtherwise)
{
    struct Case {
        const char *name;
        QByteArray json;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"complete",
         R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"A","page":1,"bounds":[[1,2],[3,4]]}])",
         true},
        {"no id", R"([{"title":"A","page":1}])", true},
        {"null id and bounds", R"([{"id":null,"title":"A","page":1,"bounds":null}])", true},
        {"other keys ignored", R"([{"title":"A","page":1,"colour":"red"}])", true},
        {"a whole page written as a real", R"([{"title":"A","page":2.0}])", true},
        {"empty list", "[]", true},
        {"no title", R"([{"page":1}])", false},
        {"no page", R"([{"title":"A"}])", false},
        {"fractional page", R"([{"title":"A","page":2.5}])", false},
        {"page past 64 bits", R"([{"title":"A","page":9223372036854775808}])", false},
        {"id that is no UUID", R"([{"id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","title":"A","page":1}])",
         false},
        {"bounds of the wrong shape", R"([{"title":"A","page":1,"bounds":[1,2,3,4]}])", false},
        {"one bad element among good ones", R"([{"title":"A","page":1},{"title":3,"page":1}])", false},
        {"an object instead of an array", R"({"title":"A","page":1})", false},
        {"not JSON", "[{", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScoreSectionsFile::decode(c.json).has_value(), c.accepted);
    }
}

// Here decode succeeds but drops boxes one by one. For example, an x of 100001 drops the box,
// while an x of -100000 with a width of 100000 is kept. Page -1 drops A but keeps B, and a size of
// zero or below drops its box.
TEST(ScoreSectionsFile, leavesOutBoxesNoPageHoldsAndLaterCopiesOfAnId)
{
    struct Case {
        const char *name;
        QByteArray json;
        QStringList kept;
    };
    // The fragment ends in a comma so it can open any element. Its lower-case copy names the same
    // UUID in the other case, so the second element counts as a repeat.
    const QByteArray id = QByteArray("\"id\":\"") + upperId + "\",";
    const std::vector<Case> cases = {
        {"a huge negative origin",
         R"([{"title":"A","page":0,"bounds":[[-1e308,10],[56,24]]},{"title":"B","page":0}])",
         {"B"}},
        {"a size at the edge of the doubles",
         R"([{"title":"A","page":0,"bounds":[[10,10],[1.7e308,24]]}])",
         {}},
        {"a zero or negative size",
         R"([{"title":"A","page":0,"bounds":[[10,10],[0,24]]},{"title":"B","page":0,"bounds":[[10,10],[56,-24]]}])",
         {}},
        {"past the coordinate limit", R"([{"title":"A","page":0,"bounds":[[100001,10],[56,24]]}])", {}},
        {"at the coordinate limit", R"([{"title":"A","page":0,"bounds":[[-100000,10],[100000,24]]}])", {"A"}},
        {"a negative page", R"([{"title":"A","page":-1},{"title":"B","page":3}])", {"B"}},
        {"a repeated id, the first wins",
         "[{" + id + R"("title":"A","page":0},{)" + id.toLower() +
             R"("title":"B","page":1},{"title":"C","page":0}])",
         {"A", "C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = ScoreSectionsFile::decode(c.json);
        // Every case still decodes, so a dropped box never costs the others.
        ASSERT_TRUE(sections) << "the sane boxes are still read";
        QStringList titles;
        for (const ScoreSection &s : *sections)
            titles << s.title;
        EXPECT_EQ(titles, c.kept);
    }
}

// Sections without bounds get the default rectangle (72, 680, 56, 24), and each missing id is
// filled with a fresh, distinct one. The int64 maximum is a valid page.
TEST(ScoreSectionsFile, fillsMissingIdsAndBoundsAndReadsIdsInEitherCase)
{
    const auto sections = ScoreSectionsFile::decode(
        R"([{"title":"A","page":0},{"title":"B","page":0},{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","title":"C","page":9223372036854775807,"bounds":[[10.5,20],[30,40]]}])");
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->size(), 3u);
    EXPECT_FALSE((*sections)[0].id.isNull());
    EXPECT_NE((*sections)[0].id, (*sections)[1].id);
    EXPECT_EQ((*sections)[0].bounds, QRectF(72, 680, 56, 24));
    EXPECT_EQ(uuidText((*sections)[2].id), QString::fromLatin1(upperId));
    EXPECT_EQ((*sections)[2].page, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ((*sections)[2].bounds, QRectF(10.5, 20, 30, 40));

    // Encoding writes the id upper-case and every bound as a real, so 20 comes out as 20.0.
    const auto written = ScoreSectionsFile::encode({(*sections)[2]});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, QByteArray(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"C",)"
                                   R"("page":9223372036854775807,"bounds":[[10.5,20.0],[30.0,40.0]]}])"));
}

// Each row traces one add. "  verse / a " is trimmed, upper-cased and has its slash turned into a
// line break. The suggestion that follows depends on what was just added: Intro leads to Verse,
// Chorus leads to Bridge, and Verse, Bridge or an unknown title lead to Chorus. Intro is suggested
// before anything is added.
TEST_F(ScoreSectionsTest, addsNormalisedTitlesSuggestsTheNextAndSavesEachTime)
{
    struct Case {
        QString typed;
        QString title;
        QString suggestion;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("  verse / a "), QStringLiteral("VERSE\nA"), QStringLiteral("Chorus")},
        {QStringLiteral("Intro"), QStringLiteral("INTRO"), QStringLiteral("Verse")},
        {QStringLiteral("verse"), QStringLiteral("VERSE"), QStringLiteral("Chorus")},
        {QStringLiteral("cHoRuS\n"), QStringLiteral("CHORUS"), QStringLiteral("Bridge")},
        {QStringLiteral("Bridge"), QStringLiteral("BRIDGE"), QStringLiteral("Chorus")},
        {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("Chorus")},
    };
    EXPECT_EQ(model.newSectionTitle(), QStringLiteral("Intro"));
    // Every section added below takes this page and box.
    model.setVisiblePlacement({2, QRectF(100, 200, 56, 24)});
    QSignalSpy counted(&model, &ScoreSectionsModel::countChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        model.setNewSectionTitle(c.typed);
        model.addSection();
        const ScoreSection &added = model.sections().back();
        EXPECT_EQ(added.title, c.title);
        EXPECT_EQ(added.page, 2);
        EXPECT_EQ(added.bounds, QRectF(100, 200, 56, 24));
        EXPECT_EQ(model.newSectionTitle(), c.suggestion);
        // Each add saves at once, so the file always equals the model's list.
        EXPECT_EQ(ScoreSectionsFile::load(dir.path()), model.sections());
    }
    // countChanged fires exactly once per add.
    EXPECT_EQ(counted.count(), static_cast<int>(cases.size()));
    EXPECT_EQ(model.rowCount(), static_cast<int>(cases.size()));
    EXPECT_EQ(model.data(model.index(0), ScoreSectionsModel::TitleRole), QStringLiteral("VERSE\nA"));
    EXPECT_EQ(model.data(model.index(0), ScoreSectionsModel::PageRole).toLongLong(), 2);
    EXPECT_EQ(model.data(model.index(0), ScoreSectionsModel::BoundsRole).toRectF(), QRectF(100, 200, 56, 24));
}

// A title that is only whitespace is refused. The typed text stays as it was and no file is
// created.
TEST_F(ScoreSectionsTest, aBlankTitleAddsAndWritesNothing)
{
    model.setNewSectionTitle(QStringLiteral(" \n\t "));
    model.addSection();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.newSectionTitle(), QStringLiteral(" \n\t "));
    EXPECT_FALSE(QFile::exists(sectionsPath()));
}

TEST_F(ScoreSectionsTest, movesAndDeletesByIdAndSavesOnlyWhenTheRulesSay)
{
    // The second add uses the suggestion that follows Intro, which is why the second section's
    // title is VERSE.
    model.setNewSectionTitle(QStringLiteral("Intro"));
    model.addSection();
    model.addSection();
    const QUuid first = model.sections()[0].id;
    const QUuid second = model.sections()[1].id;

    // A move changes the page and the box but keeps the title, then saves.
    model.moveSection(second, 4, QRectF(1, 2, 60, 30));
    EXPECT_EQ(model.sections()[1].page, 4);
    EXPECT_EQ(model.sections()[1].bounds, QRectF(1, 2, 60, 30));
    EXPECT_EQ(model.sections()[1].title, QStringLiteral("VERSE"));
    EXPECT_EQ(ScoreSectionsFile::load(dir.path()), model.sections());

    // An unknown id writes nothing: a file changed behind the model's back stays as it is.
    writeFile("[]");
    model.moveSection(newUuid(), 1, QRectF(0, 0, 1, 1));
    EXPECT_EQ(fileBytes(), QByteArray("[]"));

    // Deleting an id that is gone still saves.
    model.deleteSection(newUuid());
    // The two sections the model holds overwrite the "[]" written behind its back.
    EXPECT_EQ(ScoreSectionsFile::load(dir.path())->size(), 2u);
    model.deleteSection(first);
    model.deleteSection(second);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(fileBytes(), QByteArray("[]"));
}

// A good file loads in its order. After that, "{}", an element with no page, an empty file and a
// removed file each leave the last good list in place.
TEST_F(ScoreSectionsTest, loadsTheFileOnEveryAppearanceAndKeepsTheListWhenItCannot)
{
    writeFile(
        R"([{"title":"Coda","page":1},{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","title":"x","page":0}])");
    model.load();
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.sections()[0].title, QStringLiteral("Coda"));
    const std::vector<ScoreSection> loaded = model.sections();

    for (const QByteArray &bad : {QByteArray("{}"), QByteArray("[{\"title\":\"A\"}]"), QByteArray("")}) {
        writeFile(bad);
        model.load();
        EXPECT_EQ(model.sections(), loaded);
    }
    QFile::remove(sectionsPath());
    model.load();
    EXPECT_EQ(model.sections(), loaded);

    // Round trip: what was saved reads back equal, ids included.
    model.saveSections();
    ScoreSectionsModel again;
    BrizProject project;
    project.folderURL = QUrl::fromLocalFile(dir.path());
    again.setProject(project);
    again.load();
    EXPECT_EQ(again.sections(), loaded);
    // The lower-case id in the original file comes back in upper case after saving.
    EXPECT_TRUE(fileBytes().contains(upperId));
}

// A page of 1.5 makes the whole file unreadable, so the model starts empty. The bytes survive only
// as an aside copy made just before the first save.
TEST_F(ScoreSectionsTest, keepsADamagedFileAsideBeforeTheFirstSaveReplacesIt)
{
    const QByteArray damaged = R"([{"title":"hand edited","page":1.5}])";
    writeFile(damaged);
    model.load();
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(damagedCopies().isEmpty()) << "loading alone keeps the file where it is";

    model.setNewSectionTitle(QStringLiteral("Intro"));
    model.addSection();
    QStringList copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(dir.filePath(copies.front()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(ScoreSectionsFile::load(dir.path()), model.sections());

    // Later saves find a sound file and copy nothing more; a second damage never overwrites the first copy.
    model.addSection();
    EXPECT_EQ(damagedCopies().size(), 1);
    // Each new damage is copied under its own name, which gives three copies in total. The model's
    // list of four then replaces the garbage.
    writeFile("garbage");
    model.addSection();
    writeFile("more garbage");
    model.addSection();
    EXPECT_EQ(damagedCopies().size(), 3);
    EXPECT_EQ(ScoreSectionsFile::load(dir.path())->size(), 4u);
}

TEST_F(ScoreSectionsTest, skipsTheSaveWhenTheDamagedFileCannotBeCopied)
{
    // A FIFO in the file's place can be neither read nor copied; opening it must not block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sectionsPath()).constData(), 0600), 0);
    // Loading must return on the FIFO instead of waiting for a writer.
    model.load();
    model.setNewSectionTitle(QStringLiteral("Intro"));
    model.addSection();
    EXPECT_EQ(model.count(), 1) << "the edit stays on screen";
    // The save is skipped, so the FIFO still occupies the path and no regular file was written.
    EXPECT_FALSE(QFileInfo(sectionsPath()).isFile());
    EXPECT_TRUE(damagedCopies().isEmpty());
}

// A NaN or infinite bound makes encode fail, so the move changes the model but leaves the saved
// bytes untouched.
TEST_F(ScoreSectionsTest, writesNothingWhenABoundIsNotANumber)
{
    model.setNewSectionTitle(QStringLiteral("Intro"));
    model.addSection();
    const QByteArray before = fileBytes();
    model.moveSection(model.sections()[0].id, 0, QRectF(std::nan(""), 0, 56, 24));
    EXPECT_EQ(fileBytes(), before);
    model.moveSection(model.sections()[0].id, 0, QRectF(0, std::numeric_limits<double>::infinity(), 56, 24));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(ScoreSectionsFile::encode(model.sections()));
}
