/*
 * Tests staff system detection. PDFScoreFile reads a PDF through the path reader, and
 * PDFScoreLayout groups the segments and note points into systems. Each system has a page index, a
 * bottom and top, a left edge, merged barline x positions and the note x positions within reach.
 * Some cases write real PDFs to a temporary directory and read them back. Others feed hand-built
 * segments straight to PDFScoreLayout, so that length, slope, width, merge and reach thresholds
 * can be pinned at their exact edges. The last cases cover damaged files and read limits.
 */
#include "NotationFixtures.h"
#include "QpdfFixtures.h"

#include "reader/PDFPathReader.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sstream>
#include <string>
#include <vector>

using namespace brisola;

namespace {

// Ten significant digits carry thresholds such as 70.01 or 0.59 into the content text unchanged.
std::string num(double v)
{
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// Wrapping each line in q/Q keeps its width from carrying over to the next line. It also makes
// every stroke exactly six operators, which the cap test counts on.
std::string line(double x0, double y0, double x1, double y1, double width)
{
    return "q " + num(width) + " w " + num(x0) + " " + num(y0) + " m " + num(x1) + " " + num(y1) + " l S Q\n";
}

// Five stroked staff lines 10 points apart from `bottom`, and barlines over the staff.
std::string staff(double bottom, std::vector<double> barlines, double width = 0.5, double barWidth = 1.1)
{
    std::string content;
    for (int i = 0; i < 5; ++i)
        content += line(50, bottom + 10 * i, 300, bottom + 10 * i, width);
    for (double x : barlines)
        content += line(x, bottom, x, bottom + 40, barWidth);
    return content;
}

PDFLineSegment stroke(QPointF from, QPointF to, double width)
{
    return {from, to, width, true};
}

// Gives the same shape as staff() directly as segments. Lines run from left to left + 400, spaced
// a quarter of height apart, and barlines span the full height at 1.1.
std::vector<PDFLineSegment> staffSegments(double bottom, double left, std::vector<double> barlines,
                                          double height = 40)
{
    std::vector<PDFLineSegment> segments;
    for (int i = 0; i < 5; ++i)
        segments.push_back(
            stroke({left, bottom + height / 4 * i}, {left + 400, bottom + height / 4 * i}, 0.5));
    for (double x : barlines)
        segments.push_back(stroke({x, bottom}, {x, bottom + height}, 1.1));
    return segments;
}

// Builds a bare system from 100 to 100 + height with one barline, for the height filter.
PDFStaffSystem ofHeight(double height)
{
    PDFStaffSystem system;
    system.bottom = 100;
    system.top = 100 + height;
    system.barlines = {200};
    return system;
}

class PDFScoreLayoutTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return dir.filePath(name); }
    // Each call overwrites page.pdf in the fixture's temporary directory and runs full detection
    // on it.
    std::vector<PDFStaffSystem> detect(const std::vector<test::QpdfPage> &pages)
    {
        const QString path = file(QStringLiteral("page.pdf"));
        test::writeQpdf(path, pages);
        return PDFScoreFile::systems(path);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PDFScoreLayoutTest, findsStaffLinesAndBarlinesOnlyPastEachThreshold)
{
    struct Case {
        const char *name;
        std::string content;
        std::size_t systems;
    };
    const std::string bar = line(300, 0, 300, 40, 1.1);
    // A staff line must be longer than 20 and rise less than 0.4. A barline must lean less than
    // 0.6, be taller than the median staff-line width, and be wider than 1.6 times that median:
    // with a median of 0.5 that means wider than 0.8, so 0.8 fails and 0.81 passes. One horizontal
    // line with one barline is already enough for a system here.
    const std::vector<Case> cases = {
        {"a staff line of 20 points is too short", line(50, 0, 70, 0, 0.5) + bar, 0},
        {"one of 20.01 points counts", line(50, 0, 70.01, 0, 0.5) + bar, 1},
        {"a rise of 0.4 is not horizontal", line(50, 0, 150, 0.4, 0.5) + bar, 0},
        {"a rise of 0.39 is", line(50, 0, 150, 0.39, 0.5) + bar, 1},
        {"a barline leaning 0.6 is not vertical", line(50, 0, 150, 0, 0.5) + line(0, 0, 0.6, 40, 1.1), 0},
        {"one leaning 0.59 is", line(50, 0, 150, 0, 0.5) + line(0, 0, 0.59, 40, 1.1), 1},
        {"a barline exactly 1.6 times the median width is too thin",
         line(50, 0, 150, 0, 0.5) + line(300, 0, 300, 40, 0.8), 0},
        {"one slightly wider counts", line(50, 0, 150, 0, 0.5) + line(300, 0, 300, 40, 0.81), 1},
        // Widths 0.5, 0.5, 0.7, 0.9: the median is the upper middle 0.7, so 1.0 is no barline.
        {"the median of an even count is the upper middle",
         line(50, 0, 150, 0, 0.5) + line(50, 10, 150, 10, 0.5) + line(50, 20, 150, 20, 0.7) +
             line(50, 30, 150, 30, 0.9) + line(300, 0, 300, 40, 1.0),
         0},
        {"and 1.2 is one",
         line(50, 0, 150, 0, 0.5) + line(50, 10, 150, 10, 0.5) + line(50, 20, 150, 20, 0.7) +
             line(50, 30, 150, 30, 0.9) + line(300, 0, 300, 40, 1.2),
         1},
        {"a barline no taller than the median width is none",
         line(50, 0, 150, 0, 0.5) + line(300, 0, 300, 0.4, 1.1), 0},
        {"staff lines filled as thin rectangles are no strokes",
         "50 0 250 0.5 re f 50 10 250 0.5 re f 50 20 250 0.5 re f 50 30 250 0.5 re f 50 40 250 0.5 re f " +
             bar,
         0},
        {"a curve is no line", "q 0.5 w 50 0 m 100 0 150 0 300 0 c S Q " + bar, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect({test::page(c.content)}).size(), c.systems);
    }
}

TEST_F(PDFScoreLayoutTest, neverSeesLinesInsideAFormXObject)
{
    // Drawn inside a form, the staff is not seen; drawn on the page, it gives one system.
    test::QpdfPage withForm = test::page("/X1 Do");
    withForm.form = staff(100, {300});
    EXPECT_TRUE(detect({withForm}).empty());
    EXPECT_EQ(detect({test::page(withForm.form)}).size(), 1u);
}

TEST_F(PDFScoreLayoutTest, readsOneSystemWithItsMatrixWidthsAndEdges)
{
    // Drawn at half size under a matrix: 2-point lines become 1 point, barlines 4 become 2.
    const std::string content = "0.5 0 0 0.5 0 0 cm " + staff(200, {200, 400, 403, 600}, 1, 4);
    const std::vector<PDFStaffSystem> systems = detect({test::page(content)});
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].pageIndex, 0);
    EXPECT_DOUBLE_EQ(systems[0].bottom, 100);
    EXPECT_DOUBLE_EQ(systems[0].top, 120);
    EXPECT_DOUBLE_EQ(systems[0].left, 25);
    // 403 / 2 lies 1.5 points (0.3 staff spaces) after 200: one barline.
    EXPECT_EQ(systems[0].barlines, (std::vector<double>{100, 200, 300}));
    EXPECT_TRUE(systems[0].noteXs.empty());
}

// Barline ends round to the nearest half point. The first barline's ends 100.24 and 140.26 become
// 100 and 140.5, and the reversed second barline's ends 140.24 and 100.26 become 140 and 100.5.
// The extents differ, so each barline heads its own system over the same staff lines.
TEST(PDFScoreLayoutPage, roundsBarlineEndsToHalfPointsSoCloseExtentsFormTwoSystems)
{
    std::vector<PDFLineSegment> segments = staffSegments(100, 50, {});
    segments.push_back(stroke({200, 100.24}, {200, 140.26}, 1.1));
    segments.push_back(stroke({250, 140.24}, {250, 100.26}, 1.1));
    // The third argument is the page index written into every system.
    const std::vector<PDFStaffSystem> systems = PDFScoreLayout::systems(segments, {}, 3);
    ASSERT_EQ(systems.size(), 2u);
    // Highest bottom first.
    EXPECT_DOUBLE_EQ(systems[0].bottom, 100.5);
    EXPECT_DOUBLE_EQ(systems[0].top, 140);
    EXPECT_EQ(systems[0].barlines, (std::vector<double>{250}));
    EXPECT_DOUBLE_EQ(systems[1].bottom, 100);
    EXPECT_DOUBLE_EQ(systems[1].top, 140.5);
    EXPECT_EQ(systems[1].pageIndex, 3);
}

TEST(PDFScoreLayoutPage, mergesBarlinesUpToOneAndAHalfStaffSpaces)
{
    // Height 40: a staff space is 10, so 15 points apart is one barline and 15.1 two.
    struct Case {
        double second;
        std::vector<double> barlines;
    };
    // The barlines are passed out of order. When they merge, 100, the leftmost, is what remains.
    for (const Case &c : {Case{115, {100}}, Case{115.1, {100, 115.1}}}) {
        SCOPED_TRACE(c.second);
        const auto systems = PDFScoreLayout::systems(staffSegments(100, 50, {c.second, 100}), {}, 0);
        ASSERT_EQ(systems.size(), 1u);
        EXPECT_EQ(systems[0].barlines, c.barlines);
    }
}

TEST(PDFScoreLayoutPage, takesNotesStrictlyWithinOneSystemHeightAndTheLeftEdgeFromTheLowestStaffLine)
{
    // System 100..140: notes count strictly between 60 and 180.
    const std::vector<QPointF> notes = {{1, 60}, {2, 180}, {4, 179.99}, {3, 60.01}};
    // Notes at y 60.01 and 179.99 fall inside, while those at exactly 60 and 180 fall outside.
    // noteXs comes out sorted by x, and the left edge 40 is where the staff lines start.
    auto systems = PDFScoreLayout::systems(staffSegments(100, 40, {300}), notes, 0);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].noteXs, (std::vector<double>{3, 4}));
    EXPECT_DOUBLE_EQ(systems[0].left, 40);

    // Without a horizontal line near the bottom the leftmost barline stands for the edge.
    std::vector<PDFLineSegment> topOnly = {stroke({40, 140}, {400, 140}, 0.5),
                                           stroke({300, 100}, {300, 140}, 1.1),
                                           stroke({120, 100}, {120, 140}, 1.1)};
    systems = PDFScoreLayout::systems(topOnly, {}, 0);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_DOUBLE_EQ(systems[0].left, 120);
}

TEST(PDFScoreLayoutPage, givesANoteToEverySystemWithinOneSystemHeightOfIt)
{
    // Systems A from 300 to 340, C from 210 to 260 and B from 200 to 240: each holds the notes
    // strictly between one of its heights below and above it, A from 260 to 380, C from 160 to 310
    // and B from 160 to 280.
    std::vector<PDFLineSegment> segments = staffSegments(300, 50, {100});
    for (const PDFLineSegment &s : staffSegments(200, 50, {150}))
        segments.push_back(s);
    segments.push_back(stroke({250, 210}, {250, 260}, 1.1));
    // Names, in result order, each system that received any note, by its bottom.
    const auto holders = [](const std::vector<PDFStaffSystem> &systems) {
        std::string names;
        for (const PDFStaffSystem &system : systems)
            if (!system.noteXs.empty())
                names += system.bottom == 300 ? 'A' : system.bottom == 200 ? 'B' : 'C';
        return names;
    };
    struct Case {
        const char *name;
        double y;
        const char *holders; // from the top of the page down
    };
    // Reach extends one system height past each edge, exclusive. A (height 40) takes 260 < y <
    // 380. C has height 50, set by the extra barline from 210 to 260, so it takes 160 < y < 310. B
    // takes 160 < y < 280.
    const Case cases[] = {
        {"inside A only", 320, "A"},
        {"between A and B, within reach of all three", 270, "ACB"},
        {"inside B and C", 235, "CB"},
        {"between A and C, past B's reach", 285, "AC"},
        {"exactly one height under A", 260, "CB"},
        {"exactly one height over B", 280, "AC"},
        {"exactly one height over C", 310, "A"},
        {"exactly one height under B and C", 160, ""},
        {"just over it", 160.01, "CB"},
        {"beyond one height of every system", 150, ""},
        {"just under one height over A", 379.99, "A"},
        {"beyond one height over A", 381, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto systems = PDFScoreLayout::systems(segments, {{7, c.y}}, 0);
        ASSERT_EQ(systems.size(), 3u);
        EXPECT_EQ(holders(systems), c.holders);
    }

    // All of them at once, out of order: each system lists the left edges of its own, ascending.
    std::vector<QPointF> notes;
    // Case i sits at x = 100 - 5i. So A gets cases 0, 1, 3, 5, 6 and 10, whose x values 100, 95,
    // 85, 75, 70 and 50 come back ascending.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        notes.push_back({100.0 - 5 * double(i), cases[i].y});
    const auto systems = PDFScoreLayout::systems(segments, notes, 0);
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_EQ(systems[0].noteXs, (std::vector<double>{50, 70, 75, 85, 95, 100})) << "A";
    EXPECT_EQ(systems[1].noteXs, (std::vector<double>{60, 75, 80, 85, 90, 95})) << "C";
    EXPECT_EQ(systems[2].noteXs, (std::vector<double>{60, 80, 90, 95})) << "B";
}

TEST(PDFScoreLayoutPage, keepsOnlySystemsOfTheMostCommonHeight)
{
    struct Case {
        std::vector<double> heights;
        std::vector<double> kept;
    };
    const std::vector<Case> cases = {
        {{20, 20, 30, 30, 31}, {30, 30}},                      // a tie goes to the taller; 31 is 1 away
        {{30, 30, 30, 30.59, 30.61, 20}, {30, 30, 30, 30.59}}, // heights are compared unrounded
        {{0.8, 0.3, 5}, {0.8, 0.3}},                           // heights up to 1 count as 1
        {{}, {}},
    };
    // The most common height wins, and a tie goes to the taller. In the second case 30.59 stays
    // with the three systems of 30, but 30.61 and 20 go. Heights up to 1 count as 1, so 0.8 and
    // 0.3 form a pair that outnumbers 5. Empty input stays empty.
    for (const Case &c : cases) {
        std::vector<PDFStaffSystem> systems;
        for (double h : c.heights)
            systems.push_back(ofHeight(h));
        std::vector<double> kept;
        for (const PDFStaffSystem &s : PDFScoreLayout::commonHeightOnly(systems))
            kept.push_back(s.top - s.bottom);
        ASSERT_EQ(kept.size(), c.kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], c.kept[i], 1e-9);
    }
}

TEST_F(PDFScoreLayoutTest, damagedOrForeignFilesGiveNothing)
{
    // A valid one-staff PDF is written first, so its bytes can be cut to a third for the truncated
    // case. Each read must not throw and must give at most one system, since the cut file may
    // still yield its staff. A missing file gives none.
    const QString engraved = file(QStringLiteral("staff.pdf"));
    test::writeQpdf(engraved, {test::page(staff(100, {300}))});
    QFile whole(engraved);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    struct Case {
        const char *name;
        QByteArray content;
    };
    const std::vector<Case> cases = {
        {"not a PDF", "hello, this is no PDF"},
        {"truncated", bytes.left(bytes.size() / 3)},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(file(QStringLiteral("bad.pdf")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        std::vector<PDFStaffSystem> systems;
        EXPECT_NO_THROW(systems = PDFScoreFile::systems(out.fileName()));
        EXPECT_LE(systems.size(), 1u);
    }
    EXPECT_TRUE(PDFScoreFile::systems(file(QStringLiteral("missing.pdf"))).empty());
}

TEST_F(PDFScoreLayoutTest, pastACapAPageCountsAsHavingNoStaff)
{
    // Three pages of one staff each: 7 strokes, each "q w m l S Q" (6 operators), nested once.
    const std::string content = staff(100, {150, 300});
    const QString path = file(QStringLiteral("capped.pdf"));
    test::writeQpdf(path, {test::page(content), test::page(content), test::page(content)});
    // bytes is one page's content length. held is the storage one system reports under default
    // limits, so the document caps can be set to exact multiples of it.
    const std::size_t bytes = content.size();
    const std::vector<PDFStaffSystem> one =
        PDFScoreFile::systems(path, {}, [](int) { return std::vector<QRectF>{}; });
    ASSERT_EQ(one.size(), 3u);
    const std::size_t held = one.front().heldBytes();
    struct Case {
        const char *name;
        PDFReadLimits limits;
        std::size_t systems;
    };
    const auto with = [](auto change) {
        PDFReadLimits limits;
        change(limits);
        return limits;
    };
    // Each page cap is inclusive: 42 operators pass a cap of 42, 7 segments pass 7, exactly bytes
    // of content passes, and one q level passes a depth of 1. One past any of them drops every
    // page, since all three pages are alike. The document caps let two pages through and stop the
    // third, even when its staves are only one byte short.
    const Case cases[] = {
        {"defaults", {}, 3},
        {"operators at the cap", with([](PDFReadLimits &l) { l.maxOperators = 42; }), 3},
        {"operators past it", with([](PDFReadLimits &l) { l.maxOperators = 41; }), 0},
        {"segments at the cap", with([](PDFReadLimits &l) { l.maxSegments = 7; }), 3},
        {"segments past it", with([](PDFReadLimits &l) { l.maxSegments = 6; }), 0},
        {"content at the cap", with([&](PDFReadLimits &l) { l.maxPageContentBytes = bytes; }), 3},
        {"content past it", with([&](PDFReadLimits &l) { l.maxPageContentBytes = bytes - 1; }), 0},
        {"nesting at the cap", with([](PDFReadLimits &l) { l.maxSaveDepth = 1; }), 3},
        {"nesting past it", with([](PDFReadLimits &l) { l.maxSaveDepth = 0; }), 0},
        {"two pages read", with([](PDFReadLimits &l) { l.maxPages = 2; }), 2},
        {"the document's content spent after two pages",
         with([&](PDFReadLimits &l) { l.maxDocumentContentBytes = 2 * bytes; }), 2},
        {"the document's staves spent after two pages",
         with([&](PDFReadLimits &l) { l.maxDocumentStaffBytes = 2 * held; }), 2},
        {"the third page's staves past what is left",
         with([&](PDFReadLimits &l) { l.maxDocumentStaffBytes = 3 * held - 1; }), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFScoreFile::systems(path, c.limits, [](int) { return std::vector<QRectF>{}; }).size(),
                  c.systems);
    }
}

TEST_F(PDFScoreLayoutTest, aDeflatedContentBombIsNotInflatedPastTheCap)
{
    // A few kilobytes of deflated stream that decode to 64 MB of path operators.
    const QString path = file(QStringLiteral("bomb.pdf"));
    std::string content = staff(100, {150, 300});
    const std::string filler = "0 0 m 1 1 l S\n";
    // The filler repeats a small stroke after the staff until the text reaches 64 MB. Compressed,
    // this stays under 1 MB on disk.
    content.reserve(content.size() + (std::size_t{64} << 20));
    while (content.size() < (std::size_t{64} << 20))
        content += filler;
    {
        std::unique_ptr<QPDF> pdf = test::qpdfDocument({test::page(content)});
        QPDFWriter writer(*pdf, QFile::encodeName(path).constData());
        writer.setCompressStreams(true);
        writer.write();
    }
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    std::size_t decoded = 0;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(pdf).getAllPages().front();
    // Under default limits the page gives no segments. The byte count returned through the third
    // argument shows inflation stopped within 64 KiB past maxPageContentBytes.
    EXPECT_TRUE(PDFPathReader::segments(first, {}, &decoded).empty());
    EXPECT_LE(decoded, PDFReadLimits{}.maxPageContentBytes + (std::size_t{1} << 16))
        << "decoding stopped near the cap";
}
