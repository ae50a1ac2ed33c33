/*
 * Checks ChartA4Layout: A4 page geometry, how many width units a measure needs, greedy breaking of
 * measures into systems, the optional rows a system shares, where time signatures show, page
 * breaks and hidden measures; then ChartA4Heading's key signature count and how it is built from a
 * document and a project. Chord widths come from tenPerCharacter, so a chord's width is set by its
 * length alone. Most tests build a ChartDocument with documentOf and lay it out with layoutOf
 * under a default heading, then read the sizes and positions of pages, systems and measure slots.
 */
#include "render/ChartA4Layout.h"
#include "SampleCharts.h"
#include "chart/BrizProject.h"

#include <gtest/gtest.h>

using namespace brisola;
using samples::annotation;
using samples::measure;
using Kind = ChartAnnotation::Kind;

namespace {

// A4 in points; with margins of 42 on each side the content width is 595.28 - 84 = 511.28.
const QSizeF a4(595.28, 841.89);

// Every chord symbol is 10 points wide per character, so a test picks widths by length.
double tenPerCharacter(const QString &text)
{
    // For example "G7" is 20 points and a string of 30 'X' is 300.
    return 10.0 * double(text.size());
}

// perRow defaults to 4, which the unit arithmetic in these tests, (511.28 - 22) / 4, assumes.
ChartDocument documentOf(std::vector<ChartMeasure> measures, std::int64_t perRow = 4)
{
    ChartDocument doc;
    doc.measures = std::move(measures);
    doc.style.measuresPerRow = perRow;
    return doc;
}

ChartA4Layout layoutOf(const ChartDocument &doc)
{
    return ChartA4Layout::make(doc, ChartA4Heading(), a4, tenPerCharacter);
}

// Flattens every page into one list of slot counts per system, so breaking across pages is
// invisible here.
std::vector<std::size_t> lineSizes(const ChartA4Layout &layout)
{
    std::vector<std::size_t> sizes;
    for (const auto &page : layout.pages) {
        for (const auto &system : page.systems)
            sizes.push_back(system.measureSlots.size());
    }
    return sizes;
}

// Sets only span and breakAfter, with no chords, so line breaking depends on spans alone.
ChartMeasure withSpan(std::int64_t span, bool breakAfter = false)
{
    ChartMeasure m;
    m.span = span;
    m.breakAfter = breakAfter;
    return m;
}

} // namespace

TEST(ChartA4Layout, a4GeometryAndEmptyDocument)
{
    // An empty document still has one page, with no systems on it.
    const ChartA4Layout layout = layoutOf(documentOf({}));
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_TRUE(layout.pages[0].systems.empty());
    EXPECT_EQ(layout.pageSize, a4);
    EXPECT_EQ(layout.headerRect, QRectF(42, 39, 511.28, 41));
    EXPECT_EQ(layout.runningHeaderRect, QRectF(42, 39, 511.28, 12));
    EXPECT_EQ(layout.footerRect, QRectF(42, 802.39, 511.28, 14));

    // empty() is a shared default layout: four measures per row, kind "Chart" and one blank page.
    const ChartA4Layout &empty = ChartA4Layout::empty();
    EXPECT_EQ(empty.measuresPerRow, 4);
    EXPECT_EQ(empty.heading.kind, "Chart");
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_TRUE(empty.pages[0].systems.empty());
}

TEST(ChartA4Layout, chordUnitsPerMeasure)
{
    // units takes the unit width as an argument, so this value only needs to match itself across
    // the cases.
    const double unit = (511.28 - 22) / 4; // 122.32 with 4 per row
    EXPECT_DOUBLE_EQ(unit, 122.32);
    struct Case {
        const char *label;
        ChartMeasure measure;
        std::int64_t limit;
        std::int64_t expected;
    };
    // With the 5 points of padding a whole-bar chord needs 305 / 122.32 = 2.49, rounded up to 3
    // units.
    const QString wide(30, QLatin1Char('X')); // 300 points: needs 3 units for a whole bar
    // The limit caps the count and is raised to 1 when below it, and a numerator below 1 counts as
    // 1; a wide chord on the last beat, two chords on one beat and a chord past the numerator all
    // reach the limit of 4.
    const std::vector<Case> cases = {
        {"no chords", measure(1, {}), 4, 1},
        {"one short chord", measure(1, {{0, "C"}}), 4, 1},
        {"a wide chord over the bar", measure(1, {{0, wide}}), 4, 3},
        {"a wide chord on the last beat", measure(1, {{3, wide}}), 4, 4},
        {"a wide chord capped by the limit", measure(1, {{0, wide}}), 2, 2},
        {"two chords on one beat", measure(1, {{1, "C"}, {1, "G"}}), 4, 4},
        {"a chord beyond the numerator", measure(1, {{5, "C"}}), 4, 4},
        {"limit raised to 1", measure(1, {{0, wide}}), 0, 1},
        {"numerator below 1 counts 1", measure(1, {{0, "C"}}, 0), 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ChartA4Layout::units(c.measure, unit, c.limit, tenPerCharacter), c.expected);
    }
    // A unit width of zero gives 1 rather than a division by zero.
    EXPECT_EQ(ChartA4Layout::units(measure(1, {{0, "C"}}), 0, 4, tenPerCharacter), 1); // no unit width
}

TEST(ChartA4Layout, greedyLineBreaking)
{
    struct Case {
        const char *label;
        std::vector<ChartMeasure> measures;
        std::int64_t maxPerRow;
        std::vector<std::size_t> lines;
    };
    // Spans are added until the next one would pass the row: in "1+2+2" 1 + 2 = 3 fits, adding 2
    // would make 5, so the third measure opens a new line. A span above 8 is treated as a full
    // row, a span below 1 as 1, and a maximum of 0 as 1.
    const std::vector<Case> cases = {
        {"1+2+2 breaks after two", {withSpan(1), withSpan(2), withSpan(2)}, 4, {2, 1}},
        {"full rows", {withSpan(1), withSpan(1), withSpan(1), withSpan(1), withSpan(1)}, 4, {4, 1}},
        {"break after the first measure", {withSpan(1, true), withSpan(1), withSpan(1)}, 4, {1, 2}},
        {"a measure of the whole row stands alone", {withSpan(1), withSpan(4), withSpan(1)}, 4, {1, 1, 1}},
        {"span above 8 counts as the row", {withSpan(1), withSpan(20)}, 4, {1, 1}},
        {"span below 1 counts 1", {withSpan(0), withSpan(-3)}, 2, {2}},
        {"max 0 behaves as 1", {withSpan(1), withSpan(1)}, 0, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::size_t> sizes;
        for (const auto &line : ChartA4Layout::systems(c.measures, c.maxPerRow))
            sizes.push_back(line.size());
        EXPECT_EQ(sizes, c.lines);
    }
}

TEST(ChartA4Layout, measuresPerRowIsKeptAsStoredButBehavesAsOne)
{
    // The stored -2 is reported back unchanged while the breaking treats it as one measure per
    // row.
    const ChartA4Layout layout = layoutOf(documentOf({measure(1, {{0, "C"}}), measure(2, {{0, "G"}})}, -2));
    EXPECT_EQ(layout.measuresPerRow, -2);
    EXPECT_EQ(lineSizes(layout), (std::vector<std::size_t>{1, 1}));
}

TEST(ChartA4Layout, rowsAreSharedByTheSystem)
{
    // A rehearsal mark, an expression and a small text on three different measures of one system
    // give every slot of that system a mark, lyric and note row.
    ChartMeasure marked = measure(1, {{0, "C"}});
    marked.annotations.push_back(annotation(Kind::rehearsalMark, 0, "A"));
    ChartMeasure noted = measure(2, {{0, "F"}});
    // Four lines of note text; the row height allows for three.
    noted.annotations.push_back(annotation(Kind::expression, 0, "one\ntwo\nthree\nfour")); // capped at 3
    ChartMeasure sung = measure(3, {});
    sung.annotations.push_back(annotation(Kind::smallText, 1, "la"));
    const ChartA4Layout layout = layoutOf(documentOf({marked, noted, sung, measure(4, {}), measure(5, {})}));

    ASSERT_EQ(lineSizes(layout), (std::vector<std::size_t>{4, 1}));
    const auto &first = layout.pages[0].systems[0];
    const auto &second = layout.pages[0].systems[1];
    // The plain height 49.075, the same as the bare second system, plus the mark band 18.75, the
    // lyric row 15.7 and the note row 58.5 with its 6 point gap.
    EXPECT_DOUBLE_EQ(first.frame.height(), 49.075 + 18.75 + 15.7 + 64.5);
    // Within each slot the chord row starts after the 18.75 mark band and the staff 16.2 below the
    // chord row.
    EXPECT_DOUBLE_EQ(first.frame.top(), 102.5);
    for (const auto &slot : first.measureSlots) {
        ASSERT_TRUE(slot.markRow && slot.lyricRow && slot.noteRow);
        EXPECT_DOUBLE_EQ(slot.markRow->height(), 15);
        EXPECT_DOUBLE_EQ(slot.noteRow->height(), 58.5);
        EXPECT_DOUBLE_EQ(slot.chordRow.top(), 102.5 + 18.75);
        EXPECT_DOUBLE_EQ(slot.staff.top(), 102.5 + 18.75 + 16.2);
        EXPECT_DOUBLE_EQ(slot.lyricRow->top(), slot.staff.top() + 32.875 + 4.5);
        EXPECT_DOUBLE_EQ(slot.noteRow->top(), slot.staff.top() + 32.875 + 15.7 + 6);
    }
    // The note keeps all four lines although the row is sized for three.
    EXPECT_EQ(first.measureSlots[1].note(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(first.measureSlots[0].note(), "");
    const auto &last = second.measureSlots[0];
    // Measure 5 is alone on the next system, so none of the first system's optional rows reach it.
    EXPECT_FALSE(last.markRow || last.lyricRow || last.noteRow);
    EXPECT_TRUE(last.isFinal);
    EXPECT_FALSE(first.measureSlots[3].isFinal);
    EXPECT_DOUBLE_EQ(second.frame.height(), 49.075);
    // Consecutive systems are separated by 13.5 points.
    EXPECT_DOUBLE_EQ(second.frame.top(), 102.5 + first.frame.height() + 13.5);
}

TEST(ChartA4Layout, slotsShareTheWidthAfterTheHead)
{
    // Measure 1 holds a 300 point chord and so takes 3 units; measure 2 takes 1, filling a row of
    // 4.
    ChartDocument doc = documentOf({measure(1, {{0, QString(30, 'X')}}), measure(2, {})});
    ChartA4Heading heading;
    heading.key = "Eb"; // three flats
    const auto layout = ChartA4Layout::make(doc, heading, a4, tenPerCharacter);
    const auto &system = layout.pages[0].systems[0];
    EXPECT_TRUE(system.showsMeter);
    EXPECT_EQ(system.keyAccidentals, -3);
    // The head is 22 points, 5.25 for each of the key's three accidentals and 16 for the time
    // signature: 53.75.
    EXPECT_DOUBLE_EQ(system.head.width(), 22 + 3 * 5.25 + 16);
    ASSERT_EQ(system.measureSlots.size(), 2u);
    EXPECT_EQ(system.measureSlots[0].measure.span, 3);
    EXPECT_EQ(system.measureSlots[1].measure.span, 1);
    const double unit = (511.28 - system.head.width()) / 4;
    // Columns start at the left margin 42 plus the head and split what is left into four equal
    // units.
    EXPECT_DOUBLE_EQ(system.measureSlots[0].column.left(), 42 + system.head.width());
    EXPECT_DOUBLE_EQ(system.measureSlots[0].column.width(), 3 * unit);
    EXPECT_DOUBLE_EQ(system.measureSlots[1].column.left(), 42 + system.head.width() + 3 * unit);
    // The chord row sits 3.75 points inside its measure's column.
    EXPECT_DOUBLE_EQ(system.measureSlots[0].chordRow.left(), system.measureSlots[0].column.left() + 3.75);
}

TEST(ChartA4Layout, meterShowsOnSignatureChangeBetweenLines)
{
    // Numerators are 3 at measure 3 and from measure 9 on, so the three rows of four read 4 4 3 4
    // | 4 4 4 4 | 3 3 3 3.
    std::vector<ChartMeasure> measures;
    for (int i = 0; i < 12; ++i)
        measures.push_back(measure(i + 1, {}, i == 2 || i >= 8 ? 3 : 4));
    const auto layout = layoutOf(documentOf(measures));
    std::vector<bool> shows;
    for (const auto &system : layout.pages[0].systems)
        shows.push_back(system.showsMeter);
    // Line 2 starts 4/4 like line 1 although line 1 changed inside; line 3 starts 3/4.
    EXPECT_EQ(shows, (std::vector<bool>{true, false, true}));
}

TEST(ChartA4Layout, meterShowsAtEveryChangeInsideALineAndOnItsReturn)
{
    // 4/4 | 4/4 3/4 4/4 3/4 || 4/4 ...: the changes inside line 1 are marked on their measures, and
    // line 2 shows 4/4 because the bar before it was 3/4.
    std::vector<ChartMeasure> measures;
    for (const int numerator : {4, 3, 4, 3, 4, 4})
        measures.push_back(measure(int(measures.size()) + 1, {}, numerator));
    const auto layout = layoutOf(documentOf(measures));
    const auto &lines = layout.pages[0].systems;
    ASSERT_EQ(lineSizes(layout), (std::vector<std::size_t>{4, 2}));
    std::vector<bool> inside;
    for (const auto &slot : lines[0].measureSlots)
        inside.push_back(slot.showsMeter);
    EXPECT_EQ(inside, (std::vector<bool>{false, true, true, true}));
    EXPECT_TRUE(lines[0].showsMeter);
    EXPECT_TRUE(lines[1].showsMeter);
    EXPECT_FALSE(lines[1].measureSlots[0].showsMeter); // the line's head draws it
    EXPECT_FALSE(lines[1].measureSlots[1].showsMeter);
}

TEST(ChartA4Layout, aMeterChangeLeavesItsChordsTheRoomTheyNeed)
{
    // A 110 point chord (and its 5 points of padding) fits one unit of 122.32 but not once a time
    // signature takes 16 of them: the changed measure needs two units where a plain one needs one.
    const ChartMeasure plain = measure(1, {{0, QString(11, 'X')}});
    // Plain: 110 + 5 = 115 fits one unit of 122.32; with meterWidth's 16 taken off, 106.32 is too
    // small and the measure needs 2.
    const double unit = (511.28 - 22) / 4;
    EXPECT_EQ(ChartA4Layout::units(plain, unit, 4, tenPerCharacter), 1);
    EXPECT_EQ(ChartA4Layout::units(plain, unit, 4, tenPerCharacter, ChartA4Layout::meterWidth), 2);
    ChartMeasure changed = measure(2, {{0, QString(11, 'X')}}, 3);
    // In a layout the 4/4 to 3/4 change gives measure 2 that room, so its span becomes 2.
    const auto layout = layoutOf(documentOf({measure(1, {}), changed}));
    EXPECT_EQ(layout.pages[0].systems[0].measureSlots[1].measure.span, 2);
    // A 12/8 meter needs 9 points more than meterWidth.
    EXPECT_EQ(ChartA4Layout::meterRoom(measure(3, {}, 12, 8)), ChartA4Layout::meterWidth + 9);
}

TEST(ChartA4Layout, pagesBreakWhenASystemWouldPassTheBottom)
{
    std::vector<ChartMeasure> measures;
    // 80 measures, four to a row, make 20 systems in all.
    for (int i = 0; i < 4 * 20; ++i)
        measures.push_back(measure(i + 1, {}));
    const auto layout = layoutOf(documentOf(measures));
    ASSERT_GE(layout.pages.size(), 2u);
    // 49.075 + 13.5 per line: the 12th line would end at 102.5 + 11 * 62.575 + 49.075 = 839.9.
    EXPECT_EQ(layout.pages[0].systems.size(), 11u);
    EXPECT_LE(layout.pages[0].systems.back().frame.bottom(), 788.89);
    // Pages after the first start their systems higher, at 73.5.
    EXPECT_DOUBLE_EQ(layout.pages[1].systems.front().frame.top(), 73.5);
    std::size_t total = 0;
    for (const auto &page : layout.pages)
        total += page.systems.size();
    EXPECT_EQ(total, 20u);
}

TEST(ChartA4Layout, hiddenMeasuresTakeNoRoomAndTheLastVisibleIsFinal)
{
    // The hidden third measure takes no slot, so measure 2 closes the chart.
    ChartMeasure hidden = measure(3, {});
    hidden.isHidden = true;
    const auto layout = layoutOf(documentOf({measure(1, {}), measure(2, {}), hidden}));
    ASSERT_EQ(lineSizes(layout), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(layout.pages[0].systems[0].measureSlots[1].isFinal);
}

TEST(ChartA4Heading, keySignatureCount)
{
    // Spaces and tabs around the key are ignored and a lowercase letter is read; "m", "min" and
    // "-" mark minor (C minor -3, A minor 0) while "M", "maj7" and "7" do not change the count. A#
    // gives Bb's -2, Fb counts as E (4) and E# as F (-1), the ♭ and ♯ signs work like b and #, and
    // an unknown letter or an empty key gives 0.
    const std::vector<std::pair<QString, int>> cases = {
        {"C", 0},   {"G", 1},     {"F", -1},   {"Bb", -2},   {"Eb", -3},   {"C#", 7},   {"Cb", -7},
        {"F#", 6},  {"Gb", -6},   {"Am", 0},   {"Em", 1},    {"Dm", -1},   {"Bbm", -5}, {"G#m", 5},
        {"A#", -2}, {"Fb", 4},    {"E#", -1},  {" bb ", -2}, {"\tbb", -2}, {"H", 0},    {"Cmaj7", 0},
        {"A-", 0},  {"Cmin", -3}, {"Cm7", -3}, {"C-", -3},   {"CM", 0},    {"C7", 0},   {"", 0},
        {"  ", 0},  {"B♭", -2},   {"F♯", 6},   {"\nC", 0},
    };
    for (const auto &[key, expected] : cases) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(ChartA4Heading::accidentalsOf(key), expected);
    }
}

TEST(ChartA4Heading, fromDocumentAndProject)
{
    ChartDocument doc;
    doc.metadata.title = "Song";
    doc.metadata.artist = "Band";
    BrizProject project;
    project.key = "D";
    project.bpm = 120;
    struct Case {
        const char *label;
        QString genre;
        std::optional<ChartHeadingOverride> override;
        QString kind, key, bpm;
    };
    // The genre chooses the kind, with "Chart" for unknown genres; an override replaces kind, key
    // and bpm even with empty strings. Title and subtitle always come from the document's title
    // and artist.
    const std::vector<Case> cases = {
        {"drums genre", "Drums", std::nullopt, "Drum Sheet", "D", "120"},
        {"vocal genre", "Vocal Chart", std::nullopt, "Vocal Chart", "D", "120"},
        {"nashville genre", "Nashville Chart", std::nullopt, "Nashville Chart", "D", "120"},
        {"unknown genre", "Polka", std::nullopt, "Chart", "D", "120"},
        {"override wins, empty counts", "Drums",
         ChartHeadingOverride{QString(""), QString(""), QString("96")}, "", "", "96"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        project.genre = c.genre;
        doc.heading = c.override;
        const ChartA4Heading heading(doc, project);
        EXPECT_EQ(heading.kind, c.kind);
        EXPECT_EQ(heading.key, c.key);
        EXPECT_EQ(heading.bpm, c.bpm);
        EXPECT_EQ(heading.title, "Song");
        EXPECT_EQ(heading.subtitle, "Band");
    }
    // doc.heading still holds the last case's override, with empty key and bpm 96, so the badge
    // has only "96 BPM"; once bpm and override are gone, the project key D gives "Key D".
    EXPECT_EQ(ChartA4Heading(doc, project).badgeLines(), QStringList{"96 BPM"});
    project.bpm.reset();
    doc.heading.reset();
    EXPECT_EQ(ChartA4Heading(doc, project).badgeLines(), QStringList{"Key D"});
    EXPECT_EQ(ChartA4Heading(doc, project).notes, "");
}
