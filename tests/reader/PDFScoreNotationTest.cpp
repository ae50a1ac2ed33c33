/*
 * Checks that the score reader finds staff systems, barlines and note and rest glyph positions in
 * a PDF drawn by the notation fixture. Each test writes a fresh three-page score into its own
 * temporary directory, so the tests that rewrite the page boxes cannot affect one another. Results
 * read in this process are compared with the page helper's results and with the positions the
 * fixture drew. The same layout must come back after a crop box or a rotation is added. Beat
 * layout and the page geometry transforms are checked last.
 */
#include "NotationFixtures.h"
#include "QpdfFixtures.h"

#include "reader/PDFBeatLayout.h"
#include "reader/PDFPageGeometry.h"
#include "reader/PDFPageRenderer.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brisola;

namespace {

using test::NotationSystem;

constexpr char16_t notehead = 0xE0A4;
constexpr char16_t rest = 0xE4E5;

// Three pages: three systems, then one, then one on a page without any text.
std::vector<std::vector<NotationSystem>> twoPages()
{
    // Page 0: bottoms 700, 600 and 500. The first system's glyphs, a rest among them, all fall
    // before the barline at 300, which leaves its second bar empty.
    NotationSystem first{
        700, 60, 540, {300, 540}, {{100, notehead}, {150, rest}, {200, notehead}, {250, notehead}}};
    NotationSystem second{600, 60, 540, {300, 540}, {}};
    NotationSystem third{500, 60, 540, {300, 540}, {{320, notehead}, {400, notehead}}};
    // Page 1 holds a single system with a different left edge and three barlines, holding one
    // rest.
    NotationSystem fourth{650, 80, 500, {200, 350, 500}, {{90, rest}}};
    // Page 2 has a system but no glyphs at all, so reading must not skip a page without text.
    NotationSystem textless{400, 60, 540, {540}, {}};
    return {{first, second, third}, {fourth}, {textless}};
}

// A size mismatch stops the comparison before indexing; elements are then compared within 0.01.
void expectNear(const std::vector<double> &actual, const std::vector<double> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 0.01) << "at " << i;
}

class PDFScoreNotationTest : public ::testing::Test {
protected:
    // The assertions abort the test before any reading if the font is missing or the score cannot
    // be written.
    void SetUp() override
    {
        ASSERT_FALSE(test::musicFontFamily().isEmpty()) << "the music font did not load";
        path = dir.filePath(QStringLiteral("score.pdf"));
        ASSERT_TRUE(test::writeNotationPdf(path, twoPages()));
    }
    // The systems as the application gets them: from the page helper, page by page.
    std::vector<PDFStaffSystem> helperSystems()
    {
        PDFPageRenderer helper;
        // The page count is read first and handed to the system reading. Both calls take the path
        // twice.
        const PDFPageRenderer::Pages pages = helper.pages(path, path, PDFReadLimits{}.maxPages);
        EXPECT_EQ(pages.status, PDFPageRenderer::Status::ok);
        const PDFScoreLayout::DocumentSystems read =
            helper.systems(path, path, static_cast<int>(pages.pages.size()), {});
        EXPECT_TRUE(read.complete);
        return read.systems;
    }
    void expectTheTwoPages()
    {
        // The helper and the reading in this process find the same, as the fixture drew it.
        const std::vector<PDFStaffSystem> inProcess = PDFScoreFile::systems(path);
        // The helper's systems must equal the in-process result field for field, not just match
        // the drawn layout.
        EXPECT_EQ(helperSystems(), inProcess);
        expectTheTwoPages(inProcess);
    }
    void expectTheTwoPages(const std::vector<PDFStaffSystem> &systems)
    {
        ASSERT_EQ(systems.size(), 5u);
        const int pages[] = {0, 0, 0, 1, 2};
        const double bottoms[] = {700, 600, 500, 650, 400};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(systems[i].pageIndex, pages[i]);
            EXPECT_NEAR(systems[i].bottom, bottoms[i], 0.01);
            // The top is bottom plus staff height, since user-space y grows upward.
            EXPECT_NEAR(systems[i].top, bottoms[i] + test::notationStaffHeight, 0.01);
        }
        EXPECT_NEAR(systems[0].left, 60, 0.01);
        EXPECT_NEAR(systems[3].left, 80, 0.01);
        expectNear(systems[0].barlines, {300, 540});
        expectNear(systems[3].barlines, {200, 350, 500});
        expectNear(systems[0].noteXs, {100, 150, 200, 250});
        EXPECT_TRUE(systems[1].noteXs.empty());
        expectNear(systems[2].noteXs, {320, 400});
        expectNear(systems[3].noteXs, {90});
        EXPECT_TRUE(systems[4].noteXs.empty());
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(PDFScoreNotationTest, findsSystemsBarlinesNoteheadsAndRestsOnEveryPage)
{
    expectTheTwoPages();
}

TEST_F(PDFScoreNotationTest, placesGlyphsInUserSpaceWhateverTheCropBox)
{
    // The crop box goes from (30, 45) to (565, 800), so the expected rectangle is 535 wide (565 −
    // 30) and 755 high (800 − 45).
    test::setPageBoxes(path, "[30 45 565 800]", 0);
    const std::vector<PDFPageGeometry> geometry = PDFScoreFile::pages(path);
    ASSERT_EQ(geometry.size(), 3u);
    EXPECT_EQ(geometry[0].box, QRectF(30, 45, 535, 755));
    expectTheTwoPages();
}

TEST_F(PDFScoreNotationTest, placesGlyphsInUserSpaceOnARotatedPage)
{
    test::setPageBoxes(path, "[30 45 565 800]", 90);
    const std::vector<PDFPageGeometry> geometry = PDFScoreFile::pages(path);
    ASSERT_EQ(geometry.size(), 3u);
    EXPECT_EQ(geometry[0].rotation, 90);
    // A quarter turn swaps the displayed width and height, giving 755 by 535.
    EXPECT_EQ(geometry[0].displayedSize(), QSizeF(755, 535));
    expectTheTwoPages();
}

TEST_F(PDFScoreNotationTest, laysBeatsOnTheNotesOrEvenlyWhereTheCountDiffers)
{
    // The first system's first bar holds four glyphs, its second none: four beats each.
    std::vector<ResolvedChartBeat> beats;
    // There are two bars of four beats each, half a second apart. The first beat of each bar
    // carries the true flag.
    const QUuid bars[] = {newUuid(), newUuid()};
    for (const QUuid &bar : bars)
        for (int i = 0; i < 4; ++i)
            beats.push_back({newUuid(), bar, i, 0.5 * static_cast<double>(beats.size()), i == 0});
    const auto locations = PDFBeatLayout::locations(PDFScoreFile::systems(path), beats);
    ASSERT_EQ(locations.size(), 8u);
    // The first bar's four beats match its four glyphs at 100 to 250. The second bar, from 300 to
    // 540, has no glyphs, so its beats are spread evenly: 240 / 4 = 60, giving 300, 360, 420 and
    // 480.
    const double lefts[] = {100, 150, 200, 250, 300, 360, 420, 480};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(locations[i].beatID, beats[i].id);
        EXPECT_NEAR(locations[i].bounds.left(), lefts[i], 0.01) << i;
        // Every beat spans from 700 − 18 = 682 downward, with a height of 60.
        EXPECT_NEAR(locations[i].bounds.top(), 700 - 0.75 * 24, 0.01);
        EXPECT_NEAR(locations[i].bounds.height(), 2.5 * 24, 0.01);
    }
}

TEST(PDFPageGeometry, mapsDisplayedPointsBackToUserSpaceForEveryQuarterTurn)
{
    // A box from (30, 45) to (565, 800); the displayed top left corner in user space for each turn.
    struct Case {
        int rotation;
        QPointF topLeft;
    };
    for (const Case &c :
         {Case{0, {30, 800}}, Case{90, {30, 45}}, Case{180, {565, 45}}, Case{270, {565, 800}}}) {
        SCOPED_TRACE(c.rotation);
        const PDFPageGeometry g{QRectF(30, 45, 535, 755), c.rotation};
        EXPECT_EQ(g.toUserSpace(QPointF(0, 0)), c.topLeft);
        const QPointF user(100, 200);
        // Mapping a point to the displayed page and back must return it exactly.
        EXPECT_EQ(g.toUserSpace(g.toDisplayed(user)), user);
    }
}
