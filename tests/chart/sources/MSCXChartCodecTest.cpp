/*
 * Covers MSCXChartCodec, which reads a MuseScore XML score into a ChartDocument of measures with
 * chord symbols and text annotations placed at beats counted in quarter notes. read takes a file
 * URL plus two strings, the first of which ends up as the title, and readBytes does the same work
 * on bytes and a file name. readVoice wraps a voice fragment into a one-staff, one-measure score
 * so single elements can be tested alone. chords and annotations flatten a measure for comparison.
 * Further tests pin the errors for bad input, the handling of external entities, font fallback and
 * very deep nesting.
 */
#include "chart/MSCXChartCodec.h"
#include "chart/ChartFileError.h"
#include "chart/MSCXChartError.h"

#include "TestHome.h"

#include <gtest/gtest.h>

using namespace brisola;
using Kind = ChartAnnotation::Kind;

namespace {

ChartDocument readFixture(const QString &name)
{
    return MSCXChartCodec::read(
        QUrl::fromLocalFile(test::fixturePath(QStringLiteral("chart-sources/") + name)),
        QStringLiteral("Song"), QStringLiteral("Band"));
}

// One measure whose first voice holds `voice`.
ChartDocument readVoice(const QString &voice)
{
    const QString xml = QStringLiteral("<museScore><Score><Staff><Measure><voice>%1</voice></Measure></Staff>"
                                       "</Score></museScore>")
                            .arg(voice);
    // The two empty strings take the places where readFixture passes "Song" and "Band".
    return MSCXChartCodec::readBytes(xml.toUtf8(), QStringLiteral("x.mscx"), {}, {});
}

std::vector<std::pair<double, QString>> chords(const ChartMeasure &measure)
{
    std::vector<std::pair<double, QString>> list;
    for (const ChartChord &chord : measure.chords)
        list.emplace_back(chord.beat, chord.symbol);
    return list;
}

std::vector<std::tuple<Kind, double, QString>> annotations(const ChartMeasure &measure)
{
    std::vector<std::tuple<Kind, double, QString>> list;
    for (const ChartAnnotation &annotation : measure.annotations)
        list.emplace_back(annotation.kind, annotation.beat, annotation.text);
    return list;
}

} // namespace

TEST(MSCXChartCodec, readsFirstStaffWithItsVoicesMetersAndTexts)
{
    const ChartDocument document = readFixture(QStringLiteral("score.mscx"));
    EXPECT_EQ(document.version, 2);
    EXPECT_EQ(document.metadata.title, "Song");
    EXPECT_EQ(document.sourceMSCXFilename, QStringLiteral("score.mscx"));
    EXPECT_EQ(document.style.chordFontFamily, "Sora");
    EXPECT_EQ(document.style.textFontFamily, "Sora Text");
    EXPECT_EQ(document.style.chordEncoding, ChartChordEncoding::harmony);
    // A score carries no beat timing, so the sync map stays at its default.
    EXPECT_EQ(document.sync, ChartSyncMap{});
    ASSERT_EQ(document.measures.size(), 4u);

    const ChartMeasure &first = document.measures[0];
    EXPECT_EQ(first.sourceIndex, 0);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.numerator, 3);
    EXPECT_EQ(first.denominator, 4);
    EXPECT_FALSE(first.breakAfter);
    // Dotted quarter moves the next Harmony to 1.5; the second voice is not read.
    EXPECT_EQ(chords(first),
              (std::vector<std::pair<double, QString>>{{0, "Cm7/E"}, {1.5, "Ab7"}, {2, "F#m"}}));
    EXPECT_EQ(annotations(first),
              (std::vector<std::tuple<Kind, double, QString>>{{Kind::rehearsalMark, 0, "A"},
                                                              {Kind::smallText, 0, "Hel-"},
                                                              {Kind::smallText, 0, "Good"},
                                                              {Kind::expression, 3, "softly"}}));

    const ChartMeasure &second = document.measures[1];
    // 12 is not the bar's position, so the number is read from the score.
    EXPECT_EQ(second.number, 12);
    EXPECT_EQ(second.numerator, 3); // the running signature carries on
    EXPECT_TRUE(second.breakAfter);
    // Triplet eighths are not scaled: two of them advance one beat.
    EXPECT_EQ(chords(second),
              (std::vector<std::pair<double, QString>>{{1, "Am"}, {1, "Bb7(#11)"}, {1, "am7"}}));
    EXPECT_EQ(annotations(second),
              (std::vector<std::tuple<Kind, double, QString>>{{Kind::smallText, 1, "Verse"}}));

    // Without a usable number the bar takes its position, 3.
    const ChartMeasure &third = document.measures[2];
    EXPECT_EQ(third.number, 3); // "12a" is no number
    EXPECT_EQ(third.numerator, 6);
    EXPECT_EQ(third.denominator, 8);
    EXPECT_FALSE(third.breakAfter); // a page break is not a line break
    EXPECT_EQ(chords(third), (std::vector<std::pair<double, QString>>{{6, "D"}}));

    // Without a voice, nested harmonies spread over the bar; the repeated C is skipped.
    const ChartMeasure &fourth = document.measures[3];
    EXPECT_EQ(fourth.numerator, 6);
    EXPECT_EQ(chords(fourth), (std::vector<std::pair<double, QString>>{{0, "C"}, {3, "G"}, {4.5, "Am"}}));
}

struct HarmonyCase {
    const char *children;
    const char16_t *symbol;
};

void PrintTo(const HarmonyCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.symbol).toStdString();
}

class MSCXHarmony : public testing::TestWithParam<HarmonyCase> {};

TEST_P(MSCXHarmony, givesChordSymbol)
{
    // Each case is one Harmony element alone in the voice, so it is the measure's only chord.
    const ChartDocument document =
        readVoice(QStringLiteral("<Harmony>%1</Harmony>").arg(QString::fromUtf8(GetParam().children)));
    ASSERT_EQ(document.measures[0].chords.size(), 1u);
    EXPECT_EQ(document.measures[0].chords[0].symbol, QString::fromUtf16(GetParam().symbol));
}

// A name that already starts with the root is not prefixed again, and Δ and ° become maj and dim.
// A text child stands in for a missing name, N.C. with no root stays as written, and a root with a
// leading blank is not read, leaving only the name.
INSTANTIATE_TEST_SUITE_P(
    MSCXChartCodec, MSCXHarmony,
    testing::Values(HarmonyCase{"<root>14</root><name>m7</name><base>18</base>", u"Cm7/E"},
                    HarmonyCase{"<root>10</root><name>7</name>", u"Ab7"},
                    HarmonyCase{"<root>14</root><name>Cmaj7</name>", u"Cmaj7"},
                    HarmonyCase{"<name>N.C.</name>", u"N.C."},
                    HarmonyCase{"<root>14</root><name>Δ7</name>", u"Cmaj7"},
                    HarmonyCase{"<root>30</root>", u"C"},
                    HarmonyCase{"<root>20</root><name>°</name><base>12</base>", u"F#dim/Bb"},
                    HarmonyCase{"<root>15</root><text>sus4</text>", u"Gsus4"},
                    HarmonyCase{"<root> 15</root><name>m</name>", u"m"}));

struct StaffTextCase {
    const char16_t *text;
    bool chord;
    const char16_t *result;
};

void PrintTo(const StaffTextCase &c, std::ostream *os)
{
    *os << QString::fromUtf16(c.text).toUtf8().toPercentEncoding("#()").toStdString();
}

class MSCXStaffText : public testing::TestWithParam<StaffTextCase> {};

TEST_P(MSCXStaffText, isChordOrLyric)
{
    const StaffTextCase &c = GetParam();
    // Escaping keeps any text well-formed inside the XML wrapper.
    const ChartDocument document = readVoice(QStringLiteral("<StaffText><text>%1</text></StaffText>")
                                                 .arg(QString::fromUtf16(c.text).toHtmlEscaped()));
    const ChartMeasure &measure = document.measures[0];
    if (c.chord) {
        ASSERT_EQ(measure.chords.size(), 1u);
        EXPECT_TRUE(measure.annotations.empty());
        EXPECT_EQ(measure.chords[0].symbol, QString::fromUtf16(c.result));
    } else {
        ASSERT_EQ(measure.annotations.size(), 1u);
        EXPECT_TRUE(measure.chords.empty());
        EXPECT_EQ(measure.annotations[0].kind, Kind::smallText);
        EXPECT_EQ(measure.annotations[0].text, QString::fromUtf16(c.result));
    }
}

// Chord-like text is trimmed and becomes a chord, with ♭ turned into b and Δ into maj7, and its
// letter case is kept. "H7" is not taken as a chord, and two-line text stays a lyric even when its
// first line is a chord.
INSTANTIATE_TEST_SUITE_P(
    MSCXChartCodec, MSCXStaffText,
    testing::Values(StaffTextCase{u"Bb7(#11)", true, u"Bb7(#11)"}, StaffTextCase{u"Verse", false, u"Verse"},
                    StaffTextCase{u"  F#m  ", true, u"F#m"}, StaffTextCase{u"am7", true, u"am7"},
                    StaffTextCase{u"E♭Δ7", true, u"Ebmaj7"}, StaffTextCase{u"n.c.", true, u"n.c."},
                    StaffTextCase{u"C/G", true, u"C/G"}, StaffTextCase{u"C7b9#11", true, u"C7b9#11"},
                    StaffTextCase{u"H7", false, u"H7"}, StaffTextCase{u"Am7\nrit.", false, u"Am7\nrit."}));

TEST(MSCXChartCodec, barsAreTheMeasuresOfTheFirstStaffThatHasAny)
{
    // First case: the Part's staff and the VBox-only staff have no measures and the Measure
    // wrapped in x is not counted, leaving 2. Second case: the outer staff's own three measures
    // win over its inner staff. Third case: the outer staff has no direct measures, so the inner
    // staff, first in document order, gives 1.
    const struct {
        const char *name;
        const char *score;
        std::size_t bars;
    } cases[] = {
        {"part staff and empty staff first",
         "<Part><Staff "
         "id='1'/></Part><Staff><VBox/></Staff><Staff><Measure/><x><Measure/></x><Measure/></Staff>"
         "<Staff><Measure/></Staff>",
         2},
        {"outer staff before the staff inside it",
         "<Staff><Staff><Measure/></Staff><Measure/><Measure/><Measure/></Staff>", 3},
        {"inner staff first in document order",
         "<Staff><x><Staff><Measure/></Staff></x></Staff><Staff><Measure/><Measure/></Staff>", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = QByteArray("<museScore><Score>") + c.score + "</Score></museScore>";
        EXPECT_EQ(MSCXChartCodec::readBytes(xml, QStringLiteral("x.mscx"), {}, {}).measures.size(), c.bars);
    }
}

TEST(MSCXChartCodec, durationsCountQuarterNotes)
{
    // A half note with two dots is 2 + 1 + 0.5 = 3.5 quarters. An explicit 3/8 duration gives 1.5
    // and wins over durationType whole. A zero denominator falls back to the 16th, 0.25, reaching
    // 5.25. The breve adds one quarter, taking D to 6.25.
    const ChartDocument document = readVoice(QStringLiteral(
        "<Chord><durationType>half</durationType><dots>2</dots></Chord><Harmony><name>A</name></Harmony>"
        "<Rest><duration z=\"3\" "
        "n=\"8\"/><durationType>whole</durationType></Rest><Harmony><name>B</name></Harmony>"
        "<Rest><duration z=\"3\" "
        "n=\"0\"/><durationType>16th</durationType></Rest><Harmony><name>C</name></Harmony>"
        "<Chord><durationType>breve</durationType></Chord><Harmony><name>D</name></Harmony>"));
    EXPECT_EQ(chords(document.measures[0]), (std::vector<std::pair<double, QString>>{
                                                {0 + 3.5, "A"}, {3.5 + 1.5, "B"}, {5.25, "C"}, {6.25, "D"}}));
}

TEST(MSCXChartCodec, failsOnScoresWithoutMeasuresOrWellFormedXml)
{
    try {
        readFixture(QStringLiteral("no-measures.mscx"));
        FAIL() << "no error";
    } catch (const MSCXChartError &error) {
        EXPECT_EQ(error.code(), MSCXChartError::Code::noMeasures);
        EXPECT_EQ(error.text(), QStringLiteral("The MSCX file has no editable measures."));
    }
    // An unclosed document throws XMLParseError, and a missing file throws ChartFileError rather
    // than MSCXChartError.
    EXPECT_THROW(MSCXChartCodec::readBytes("<museScore><Score>", "x.mscx", {}, {}), XMLParseError);
    EXPECT_THROW(readFixture(QStringLiteral("missing.mscx")), ChartFileError);
}

TEST(MSCXChartCodec, neverResolvesExternalEntities)
{
    // The DOCTYPE declares an external entity pointing at a local file. The test accepts only two
    // outcomes: the reference stays literal, or the parser rejects the document.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE museScore [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
                           "<museScore><Score><Staff><Measure><voice>"
                           "<StaffText><text>&secret;</text></StaffText>"
                           "</voice></Measure></Staff></Score></museScore>";
    try {
        const ChartDocument document = MSCXChartCodec::readBytes(xml, "x.mscx", {}, {});
        for (const ChartAnnotation &annotation : document.measures[0].annotations)
            EXPECT_EQ(annotation.text, QStringLiteral("&secret;"));
    } catch (const XMLParseError &) {
        SUCCEED(); // refusing the entity is as good as leaving it unexpanded
    }
}

TEST(MSCXChartCodec, fontsFallBackInOrder)
{
    // Each call wraps style children in a score with one empty measure and returns only the
    // resulting style.
    const auto read = [](const char *style) {
        const QByteArray xml = QByteArray("<museScore><Score><Style>") + style +
                               "</Style><Staff><Measure/></Staff></Score></museScore>";
        return MSCXChartCodec::readBytes(xml, "x.mscx", {}, {}).style;
    };
    EXPECT_EQ(read("<chordSymbolFontFace>Jazz</chordSymbolFontFace>").chordFontFamily, "Jazz");
    // An empty chordSymbolAFontFace gives an empty family and does not fall through to
    // defaultFontFace.
    EXPECT_EQ(read("<chordSymbolAFontFace/><defaultFontFace>Serif</defaultFontFace>").chordFontFamily, "");
    // With no style at all, both families become Edwin and chords are encoded as staff text.
    const ChartStyle plain = read("");
    EXPECT_EQ(plain.chordFontFamily, "Edwin");
    EXPECT_EQ(plain.textFontFamily, "Edwin");
    EXPECT_EQ(plain.chordEncoding, ChartChordEncoding::staffText);
}

TEST(MSCXChartCodec, deeplyNestedTextStaysWithinTheStack)
{
    // Two hundred thousand nested b elements must read without exhausting the stack, and only
    // their inner text "deep" is kept as the annotation.
    constexpr int depth = 200000;
    QByteArray xml = "<museScore><Score><Staff><Measure><voice><StaffText><text>";
    for (int i = 0; i < depth; ++i)
        xml += "<b>";
    xml += "deep";
    for (int i = 0; i < depth; ++i)
        xml += "</b>";
    xml += "</text></StaffText></voice></Measure></Staff></Score></museScore>";
    const ChartDocument document = MSCXChartCodec::readBytes(xml, "x.mscx", {}, {});
    ASSERT_EQ(document.measures[0].annotations.size(), 1u);
    EXPECT_EQ(document.measures[0].annotations[0].text, "deep");
}
