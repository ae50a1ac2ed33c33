/*
 * Tests that `applyScoreMetadata` rewrites a MuseScore `.mscx` file in place. It adds a header
 * frame holding the title and brand line to the staff that carries the music, sets the work title
 * and composer meta tags, writes an optional tempo marking, and sets every font face. The fixture
 * writes each input to one `song.mscx` in a temporary directory. Each test then runs the call,
 * once or twice, and parses the result back with pugixml to check element order and values.
 * Failure cases also check that the file is left byte for byte as written, and that a missing path
 * is never created.
 */
#include "render/output/MuseScoreEditorBranding.h"

#include "TestFifo.h"
#include "TestHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace brisola;
using ::testing::ElementsAre;

namespace {

class MuseScoreEditorBrandingTest : public ::testing::Test {
protected:
    // Always targets the same `song.mscx` and truncates it, so a later call, as in the loop over
    // failure cases, replaces the previous case's file. `EXPECT` rather than `ASSERT` lets a
    // failed open still return the path, so the test goes on and reports further mismatches.
    QString write(const QByteArray &xml)
    {
        const QString path = dir.filePath(QStringLiteral("song.mscx"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
        return path;
    }
    QString copyFixture()
    {
        // The fixture is a full score with formatting, several meta tags and a `Style` block, used
        // by the tests that check order is kept.
        QFile fixture(test::fixturePath(QStringLiteral("render-output/score.mscx")));
        EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
        return write(fixture.readAll());
    }
    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // A parse failure counts as a failed expectation but still returns the empty document, whose
    // lookups give null nodes, so later checks fail instead of crashing.
    static pugi::xml_document parse(const QString &path)
    {
        pugi::xml_document doc;
        const QByteArray data = bytes(path);
        EXPECT_TRUE(doc.load_buffer(data.constData(), size_t(data.size())));
        return doc;
    }
    // Only element nodes are listed, so indentation whitespace and comments never affect the order
    // checks.
    static std::vector<std::string> childNames(const pugi::xml_node &node)
    {
        std::vector<std::string> names;
        for (const auto &child : node.children())
            if (child.type() == pugi::node_element)
                names.emplace_back(child.name());
        return names;
    }
    // Each entry pairs a frame text's style with its content, e.g. `title:Song`, so one
    // `ElementsAre` checks both order and values.
    static std::vector<std::string> headerTexts(const pugi::xml_node &frame)
    {
        std::vector<std::string> texts;
        for (const auto &text : frame.children("Text"))
            texts.push_back(std::string(text.child("style").text().get()) + ":" +
                            text.child("text").text().get());
        return texts;
    }
    // Created per test and removed with the fixture, so no file survives between tests.
    QTemporaryDir dir;
};

// Computed once from the code under test, so the expected subtitle and composer follow whatever
// line it returns.
const std::string brand = MuseScoreEditorBranding::brandLine().toStdString();

// The second run changes both title and tempo, so the checks below show it replaces the first
// run's values instead of adding beside them.
TEST_F(MuseScoreEditorBrandingTest, brandsTheMusicStaffOnceWhenRunTwice)
{
    const QString path = copyFixture();
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("First"), 120);
    // The title holds `&` and `<`, so reading it back unchanged shows it was escaped on write.
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Rock & <Roll>"), 90);

    const auto doc = parse(path);
    const auto score = doc.child("museScore").child("Score");
    const auto staff = score.child("Staff");
    // The frame is on the music staff (Score/Staff), before the first measure, and is not
    // duplicated by the second run.
    EXPECT_THAT(childNames(staff), ElementsAre("VBox", "Measure", "Measure"));
    // The staff definition inside `Part` must get no frame; only the music staff does.
    EXPECT_FALSE(score.child("Part").child("Staff").child("VBox"));
    const auto frame = staff.child("VBox");
    EXPECT_STREQ(frame.attribute("brisolaBrand").value(), "1");
    EXPECT_THAT(childNames(frame), ElementsAre("height", "Text", "Text"));
    // The frame height is set to 10, the same value expected when an existing frame is reused.
    EXPECT_STREQ(frame.child("height").text().get(), "10");
    EXPECT_THAT(headerTexts(frame), ElementsAre("title:Rock & <Roll>", "subtitle:" + brand));

    // Meta tags keep their places; the missing composer goes before the first Part.
    EXPECT_THAT(childNames(score), ElementsAre("Division", "Style", "showInvisible", "metaTag", "metaTag",
                                               "metaTag", "Part", "Staff"));
    // pugixml unescapes text on read, so the raw title is the expected value.
    EXPECT_STREQ(score.find_child_by_attribute("metaTag", "name", "workTitle").text().get(), "Rock & <Roll>");
    EXPECT_EQ(score.find_child_by_attribute("metaTag", "name", "composer").text().get(), brand);

    // One tempo, updated in place.
    const auto voice = staff.child("Measure").child("voice");
    // Exactly one `Tempo`, first in the first voice, shows the second run updated the marking
    // instead of inserting another.
    EXPECT_THAT(childNames(voice), ElementsAre("Tempo", "TimeSig", "Chord"));
    // The stored tempo is beats per second: 90 bpm / 60 = 1.5.
    EXPECT_STREQ(voice.child("Tempo").child("tempo").text().get(), "1.5");
}

TEST_F(MuseScoreEditorBrandingTest, writesTheTempoMarkingInItsOrder)
{
    const QString path = copyFixture();
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), 120);

    const auto doc = parse(path);
    const auto tempo =
        doc.child("museScore").child("Score").child("Staff").child("Measure").child("voice").first_child();
    ASSERT_STREQ(tempo.name(), "Tempo");
    EXPECT_THAT(childNames(tempo), ElementsAre("tempo", "followText", "family", "text"));
    // 120 / 60 = 2, written with one decimal place as `2.0`.
    EXPECT_STREQ(tempo.child("tempo").text().get(), "2.0");
    EXPECT_STREQ(tempo.child("followText").text().get(), "1");
    EXPECT_STREQ(tempo.child("family").text().get(), "Edwin");
    const auto text = tempo.child("text");
    EXPECT_THAT(childNames(text), ElementsAre("sym", "font"));
    EXPECT_STREQ(text.child("sym").text().get(), "metNoteQuarterUp");
    EXPECT_STREQ(text.child("font").attribute("face").value(), "Edwin");
    // The last child is the plain text node after the `font` element, carrying the bpm as shown to
    // the reader.
    EXPECT_STREQ(text.last_child().value(), " = 120");
}

// 100 / 60 has no short exact form, so the expected text is the shortest decimal that reads back
// as the same double.
TEST_F(MuseScoreEditorBrandingTest, tempoUsesShortestExactDecimal)
{
    const QString path = copyFixture();
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), 100);
    const auto doc = parse(path);
    EXPECT_STREQ(doc.select_node("//Score/Staff/Measure/voice/Tempo/tempo").node().text().get(),
                 "1.6666666666666667");
}

// With no bpm no `Tempo` is written anywhere, yet the header frame is still added.
TEST_F(MuseScoreEditorBrandingTest, withoutBpmLeavesTempoAlone)
{
    const QString path = copyFixture();
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    const auto doc = parse(path);
    EXPECT_FALSE(doc.select_node("//Tempo"));
    EXPECT_TRUE(doc.select_node("//Score/Staff/VBox[@brisolaBrand='1']"));
}

TEST_F(MuseScoreEditorBrandingTest, setsEveryFontFaceToSoraKeepingExistingPlaces)
{
    const QString path = copyFixture();
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    const auto doc = parse(path);
    const auto names = childNames(doc.child("museScore").child("Score").child("Style"));
    // pageWidth, defaultFontFace, titleFontFace keep their order; the other 73 are appended.
    ASSERT_EQ(names.size(), 3u + 73u);
    EXPECT_EQ(names[0], "pageWidth");
    EXPECT_EQ(names[1], "defaultFontFace");
    EXPECT_EQ(names[2], "titleFontFace");
    EXPECT_EQ(names[3], "user1FontFace");
    EXPECT_EQ(names.back(), "palmMuteFontFace");
    // Every style setting whose name ends in `FontFace` must read Sora; streaming the name
    // identifies which one failed.
    for (const auto &style : doc.child("museScore").child("Score").child("Style").children()) {
        if (std::string(style.name()).ends_with("FontFace")) {
            EXPECT_STREQ(style.text().get(), "Sora") << style.name();
        }
    }
    // Settings that are not font faces keep their values.
    EXPECT_STREQ(doc.select_node("//Style/pageWidth").node().text().get(), "8.27");
}

// The input has no `Style` block, no meta tags, and a music staff after the `Part`.
TEST_F(MuseScoreEditorBrandingTest, createsStyleBeforeFirstPartWhenMissing)
{
    const QString path = write(
        R"(<museScore><Score><Part><Staff id="1"/></Part><Staff id="1"><Measure/></Staff></Score></museScore>)");
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    const auto doc = parse(path);
    const auto score = doc.child("museScore").child("Score");
    // The new `Style` and the two meta tags, work title and composer, all go before the first
    // `Part`.
    EXPECT_THAT(childNames(score), ElementsAre("Style", "metaTag", "metaTag", "Part", "Staff"));
    // 75 entries matches the fixture case: its 76 children hold 75 font faces plus `pageWidth`.
    EXPECT_EQ(childNames(score.child("Style")).size(), 75u);
}

// An existing frame holding only a height is empty enough to be filled instead of adding a new
// one.
TEST_F(MuseScoreEditorBrandingTest, reusesAnEmptyFrameWithoutMarkingIt)
{
    const QString path = write(
        R"(<museScore><Score><Staff id="1"><VBox><height>7</height></VBox><Measure/></Staff></Score></museScore>)");
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    {
        const auto doc = parse(path);
        const auto staff = doc.child("museScore").child("Score").child("Staff");
        EXPECT_THAT(childNames(staff), ElementsAre("VBox", "Measure"));
        // A reused frame gets no brand attribute, so later runs cannot recognise it as their own.
        EXPECT_FALSE(staff.child("VBox").attribute("brisolaBrand"));
        EXPECT_STREQ(staff.child("VBox").child("height").text().get(), "10");
        EXPECT_THAT(headerTexts(staff.child("VBox")), ElementsAre("title:Song", "subtitle:" + brand));
    }
    // The filled frame now holds text, so a second run adds its own marked frame.
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    const auto doc = parse(path);
    const auto staff = doc.child("museScore").child("Score").child("Staff");
    EXPECT_THAT(childNames(staff), ElementsAre("VBox", "VBox", "Measure"));
    EXPECT_STREQ(staff.child("VBox").next_sibling("VBox").attribute("brisolaBrand").value(), "1");
}

// A frame holding an image is left as it is, and the branded frame is inserted after it, before
// the first measure.
TEST_F(MuseScoreEditorBrandingTest, leavesAFrameWithAnImageAndInsertsItsOwn)
{
    const QString path = write(
        R"(<museScore><Score><Staff id="1"><VBox><Image>logo.png</Image></VBox><Measure/></Staff></Score></museScore>)");
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
    const auto doc = parse(path);
    const auto staff = doc.child("museScore").child("Score").child("Staff");
    EXPECT_THAT(childNames(staff), ElementsAre("VBox", "VBox", "Measure"));
    EXPECT_THAT(childNames(staff.first_child()), ElementsAre("Image"));
    EXPECT_STREQ(staff.first_child().next_sibling().attribute("brisolaBrand").value(), "1");
}

TEST_F(MuseScoreEditorBrandingTest, clearsOldBrandMarksFromPartStaffDefinitions)
{
    // The quarter-note sign as one code point and as its canonical decomposition.
    for (const char *quarter : {"\xF0\x9D\x85\x9F", "\xF0\x9D\x85\x98\xF0\x9D\x85\xA5"}) {
        // The `Part` staff carries an old marked frame, a tempo whose text starts with the quarter
        // sign followed by ` = 90`, and a named tempo `Allegro`.
        const QString path = write(
            QByteArray(
                "<museScore><Score><Part><Staff id=\"1\"><VBox brisolaBrand=\"1\"/><Measure><Tempo><text>") +
            quarter +
            " = 90</text></Tempo><Tempo><text>Allegro</text></Tempo></Measure>"
            "</Staff></Part><Staff id=\"1\"><Measure/></Staff></Score></museScore>");
        MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), std::nullopt);
        const auto doc = parse(path);
        const auto partStaff = doc.child("museScore").child("Score").child("Part").child("Staff");
        // The marked frame is removed from the staff definition.
        EXPECT_THAT(childNames(partStaff), ElementsAre("Measure"));
        // Only the tempo that starts with the quarter sign is removed; the named tempo stays.
        EXPECT_THAT(childNames(partStaff.child("Measure")), ElementsAre("Tempo")) << quarter;
        EXPECT_STREQ(partStaff.child("Measure").child("Tempo").child("text").text().get(), "Allegro");
    }
}

// With no top-level `Staff`, the staff inside `Part` receives the frame, and a measure without a
// `voice` takes the `Tempo` as its first child.
TEST_F(MuseScoreEditorBrandingTest, fallsBackToAnyStaffAndToTheMeasureWithoutVoice)
{
    const QString path = write(
        R"(<museScore><Score><Part><Staff id="1"><Measure><Clef/></Measure></Staff></Part></Score></museScore>)");
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), 60);
    const auto doc = parse(path);
    const auto staff = doc.child("museScore").child("Score").child("Part").child("Staff");
    EXPECT_THAT(childNames(staff), ElementsAre("VBox", "Measure"));
    EXPECT_THAT(childNames(staff.child("Measure")), ElementsAre("Tempo", "Clef"));
    // 60 bpm / 60 = 1, written as `1.0`.
    EXPECT_STREQ(staff.child("Measure").child("Tempo").child("tempo").text().get(), "1.0");
}

TEST_F(MuseScoreEditorBrandingTest, failuresLeaveTheFileByteIdentical)
{
    struct Case {
        const char *name;
        QByteArray xml;
        // Marks cases expected to fail with the exact no-staff message; the malformed case is only
        // required to throw `std::runtime_error`.
        bool noStaff;
    };
    const std::vector<Case> cases = {
        {"no score", "<museScore><Staff><Measure/></Staff></museScore>", true},
        {"no staff", "<museScore><Score><Part/></Score></museScore>", true},
        {"malformed", "<museScore><Score><Staff></Score>", false},
    };
    for (const auto &c : cases) {
        const QString path = write(c.xml);
        if (c.noStaff) {
            try {
                MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), 120);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const MuseScoreEditorBrandingError &error) {
                // The same message covers a missing `Score` and a `Score` without any staff.
                EXPECT_STREQ(error.what(), "The score has no staff to reserve the Brisola header.");
            }
        } else {
            EXPECT_THROW(MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Song"), 120),
                         std::runtime_error)
                << c.name;
        }
        // Compared with the bytes as written, so even a failed run must not reformat or partly
        // save the file.
        EXPECT_EQ(bytes(path), c.xml) << c.name;
    }
    // A path that does not exist must throw and must not be created as a side effect.
    EXPECT_THROW(MuseScoreEditorBranding::applyScoreMetadata(dir.filePath("missing.mscx"), "Song", 120),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.mscx")));
}

// The branded file is written as UTF-8, so a declaration naming another encoding must not stay:
// a reader would decode every non-ASCII character of the score wrongly.
TEST_F(MuseScoreEditorBrandingTest, aScoreInAnotherEncodingReadsBackUnchanged)
{
    // The lyricist text is a single Latin-1 byte that is invalid as UTF-8 on its own, under a
    // declaration naming ISO-8859-1.
    const QString path =
        write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<museScore><Score>"
              "<metaTag name=\"lyricist\">Caf\xE9</metaTag><Staff id=\"1\"><Measure/></Staff>"
              "</Score></museScore>\n");
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Sm\u00F6rg\u00E5s \u266B"),
                                                std::nullopt);
    const auto doc = parse(path);
    const auto score = doc.child("museScore").child("Score");
    // The lyricist text must come back re-encoded as UTF-8, showing the input was decoded by its
    // declared encoding.
    EXPECT_STREQ(score.find_child_by_attribute("metaTag", "name", "lyricist").text().get(), "Caf\xC3\xA9");
    // The new title with non-ASCII characters and a symbol must read back intact as UTF-8.
    EXPECT_STREQ(score.find_child_by_attribute("metaTag", "name", "workTitle").text().get(),
                 "Sm\xC3\xB6rg\xC3\xA5s \xE2\x99\xAB");
}

TEST_F(MuseScoreEditorBrandingTest, keepsTheInputFormattingAndStaysWellFormedWithControlCharacters)
{
    const QString path = copyFixture();
    // A control character and a noncharacter, neither of which XML 1.0 can carry.
    MuseScoreEditorBranding::applyScoreMetadata(path, QStringLiteral("Bad\x01Ti\uFFFFtle"), std::nullopt);
    const QByteArray out = bytes(path);
    // The declaration is rewritten to name UTF-8 while the root attributes, line breaks and
    // indentation of the input stay as they were.
    EXPECT_TRUE(out.startsWith(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<museScore version=\"4.20\">\n  <Score>"));
    EXPECT_TRUE(out.contains("      <sigN>4</sigN>\n"));
    // The score editor's reader checks every character.
    QXmlStreamReader reader(out);
    // Reading to the end makes `QXmlStreamReader` check every character of the output.
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const auto doc = parse(path);
    EXPECT_STREQ(doc.select_node("//metaTag[@name='workTitle']").node().text().get(), "BadTitle");
}

} // namespace

// Opening a FIFO for reading with no writer would block, so the call is expected to refuse the
// path with a clear error instead of waiting.
TEST_F(MuseScoreEditorBrandingTest, aNamedPipeInPlaceOfTheScoreIsRefusedAtOnce)
{
    // A separate temporary directory holds the pipe, apart from the fixture's score file.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("Song.mscx"));
    ASSERT_TRUE(test::makeFifo(pipe));
    try {
        MuseScoreEditorBranding::applyScoreMetadata(pipe, QStringLiteral("Song"), 120);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "The score could not be read: it is not a regular file");
    }
}
