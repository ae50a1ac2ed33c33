// The score page view on an offscreen window: pages, the cursor, reloading, placement, turning,
// zoom, and the mouse on beats and section boxes.
#include "ReaderViewFixtures.h"

#include "reader/ScorePageView.h"
#include "reader/ScoreSectionsFile.h"
#include "reader/ScoreSectionsModel.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace brisola;
using Corner = ScorePageView::ResizeCorner;

namespace {

// A four-page notation PDF in a temporary folder, a sections model whose project is that folder,
// and a 1400 by 1000 view on a shown window. SetUp opens nothing: tests add sections first where
// they need them, then call open().
class ScorePageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test reads the notation PDF's glyphs, so a missing music font stops here rather
        // than in a later check.
        ASSERT_FALSE(test::musicFontFamily().isEmpty()) << "the music font did not load";
        path = dir.filePath(QStringLiteral("score.pdf"));
        ASSERT_TRUE(test::writeNotationPdf(path, test::readerPages()));
        BrizProject project;
        project.folderURL = QUrl::fromLocalFile(dir.path());
        // The model saves its sections under this folder; the drag test reads them back with
        // ScoreSectionsFile::load on the same path.
        sections.setProject(project);
        window.resize(1400, 1000);
        view = new ScorePageView(window.contentItem());
        // The view fills the window from its corner, so the item's centre is (700, 500), the point
        // the placement test maps into the page.
        view->setSize(QSizeF(1400, 1000));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The file is read off the main thread: waits until its pages and staves are known.
    void settle()
    {
        // readWaitMs covers the reader's document limit plus one renderer request and its ending.
        ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }, test::readWaitMs())) << "still reading";
    }

    void open(bool withBeats = true)
    {
        // Sections are set before the source, so the first read already carries their marks.
        view->setSections(&sections);
        view->setSource(QUrl::fromLocalFile(path));
        settle();
        if (withBeats) {
            // Eight bars of four make 32 beats, and the four pages hold eight noteheads each, so
            // every beat must find a box.
            beats = test::readerBeats(8);
            view->setBeats(beats);
            ASSERT_EQ(view->beatLocations().size(), beats.size());
        }
    }

    // The beat's box and page as the view located them, indexed like `beats`.
    QRectF box(int beat) const { return view->beatLocations()[static_cast<std::size_t>(beat)].bounds; }
    int pageOf(int beat) const { return view->beatLocations()[static_cast<std::size_t>(beat)].pageIndex; }
    QPoint at(int page, QPointF pagePoint) const
    {
        // Page point to item to scene, rounded to whole pixels for QTest's mouse events.
        return view->mapToScene(view->toItem(page, pagePoint)).toPoint();
    }
    void addSection(const QRectF &bounds, int page = 0, const QString &title = QStringLiteral("Verse"))
    {
        // addSection takes the current new title and visible placement, so both are set before it.
        sections.setNewSectionTitle(title);
        sections.setVisiblePlacement({page, bounds});
        sections.addSection();
    }
    std::vector<SectionPDFAnnotation> sectionMarks(int page) const
    {
        // Keeps only section marks from the page's annotations, leaving out the cursor, hover and
        // anchor.
        std::vector<SectionPDFAnnotation> marks;
        for (const PDFPageAnnotation &a : view->annotations().annotations(page))
            if (const auto *s = std::get_if<SectionPDFAnnotation>(&a))
                marks.push_back(*s);
        return marks;
    }

    QTemporaryDir dir;
    QString path;
    ScoreSectionsModel sections;
    QQuickWindow window;
    ScorePageView *view = nullptr;
    std::vector<ResolvedChartBeat> beats;
};

TEST_F(ScorePageViewTest, laysFourPagesOutTwoUpFittedToTheWidth)
{
    // Opened without beats: layout only.
    open(false);
    EXPECT_EQ(view->pageCount(), 4);
    EXPECT_TRUE(view->autoScales());
    // Two 595-point pages across the width less the padding on both sides and one gap between
    // them.
    const double fit = (1400 - 2 * ScorePageView::pagePadding - ScorePageView::pageGap) / (2 * 595.0);
    EXPECT_NEAR(view->pageScale(), fit, 1e-9);
    // Page 1 beside page 0, page 2 below it; y grows upwards on the page.
    EXPECT_LT(view->toItem(0, {595, 842}).x(), view->toItem(1, {0, 842}).x());
    // Page 2 begins one gap below page 0's bottom edge, which is page y 0 as y points up.
    EXPECT_NEAR(view->toItem(2, {0, 842}).y(), view->toItem(0, {0, 0}).y() + ScorePageView::pageGap, 1e-6);
    EXPECT_LT(view->toItem(0, {0, 842}).y(), view->toItem(0, {0, 0}).y());
    EXPECT_EQ(view->pageAt(QPointF(-50, -50)), 0) << "outside every page: the nearest";
}

TEST_F(ScorePageViewTest, rendersOnlyTheVisiblePagesAtTheirPixelSize)
{
    // Eight pages, four rows of two, replace the fixture's file before opening.
    ASSERT_TRUE(test::writeNotationPdf(path, test::readerPages(8)));
    open(false);
    const double dpr = window.effectiveDevicePixelRatio();
    ASSERT_TRUE(
        test::waitUntil([&] { return !view->renderedImage(0).isNull() && !view->renderedImage(1).isNull(); },
                        test::renderWaitMs(*view)));
    // Rendered in device pixels: page width times scale times pixel ratio, within 1.5 for
    // rounding.
    EXPECT_NEAR(view->renderedImage(0).width(), 595 * view->pageScale() * dpr, 1.5);
    // Rows 0 and 1 are on screen; the rest are neither rendered nor painted.
    for (int page = 4; page < 8; ++page)
        EXPECT_TRUE(view->renderedImage(page).isNull()) << page;

    // Turning to page 6 brings its row on screen, and its render follows within the render wait.
    view->setRequestedPage(6);
    ASSERT_TRUE(test::waitUntil([&] { return !view->renderedImage(6).isNull(); }, test::renderWaitMs(*view)));
}

TEST_F(ScorePageViewTest, theCursorMovesInPlaceOnAPageAndTurnsTheViewForTheNextRow)
{
    open();
    // Eight beats a page: beat 8 begins page 1 and beat 16 begins page 2, the first page of the
    // second row.
    ASSERT_EQ(pageOf(0), 0);
    ASSERT_EQ(pageOf(8), 1);
    ASSERT_EQ(pageOf(16), 2);

    view->setActiveBeat(beats[0].id);
    ASSERT_TRUE(view->beatCursor());
    EXPECT_EQ(view->beatCursorPage(), 0);
    // The cursor is 1.25 points wide, centred on the beat box's left edge (left - 0.625), and as
    // tall as the box.
    EXPECT_EQ(view->beatCursor()->bounds, QRectF(box(0).left() - 0.625, box(0).top(), 1.25, box(0).height()));

    view->setActiveBeat(beats[3].id);
    EXPECT_EQ(view->beatCursor()->beatID, beats[3].id);
    EXPECT_DOUBLE_EQ(view->beatCursor()->bounds.left(), box(3).left() - 0.625);
    EXPECT_EQ(view->contentY(), 0) << "moving on the same page never scrolls";

    view->setActiveBeat(beats[16].id);
    EXPECT_EQ(view->beatCursorPage(), 2);
    // Page 2 is in the next row, so reaching it scrolls the view and makes it the current page.
    EXPECT_GT(view->contentY(), 0);
    EXPECT_EQ(view->currentPage(), 2);
    // Exactly one cursor annotation across all pages after moving from page 0 to page 2.
    int cursors = 0;
    for (int page = 0; page < view->pageCount(); ++page)
        for (const PDFPageAnnotation &a : view->annotations().annotations(page))
            cursors += std::holds_alternative<PDFBeatCursorAnnotation>(a);
    EXPECT_EQ(cursors, 1);

    // The same ids in a new list: no new layout, the cursor stays.
    const int layouts = view->layoutRuns();
    // The same ids with every time shifted by a quarter second.
    std::vector<ResolvedChartBeat> retimed = beats;
    for (ResolvedChartBeat &b : retimed)
        b.time += 0.25;
    view->setBeats(retimed);
    EXPECT_EQ(view->layoutRuns(), layouts);
    ASSERT_TRUE(view->beatCursor());
    EXPECT_EQ(view->beatCursor()->beatID, beats[16].id);

    // A fresh id that matches no located beat.
    view->setActiveBeat(newUuid());
    EXPECT_FALSE(view->beatCursor()) << "a beat without a box removes the cursor";
    view->setActiveBeat(beats[1].id);
    view->setActiveBeat(std::nullopt);
    EXPECT_FALSE(view->beatCursor());
}

TEST_F(ScorePageViewTest, aNewModificationTimeReloadsAndAddsTheSectionsInTheSameUpdate)
{
    // A section on page 1 before opening, so the first read adds its mark.
    addSection(QRectF(100, 100, 56, 24), 1);
    open();
    view->setActiveBeat(beats[0].id);
    ASSERT_EQ(sectionMarks(1).size(), 1u);
    ASSERT_EQ(view->documentOpens(), 1);

    // Three pages now; page 1 still exists, so its section mark can return after the reload.
    ASSERT_TRUE(test::writeNotationPdf(path, test::readerPages(3)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A time a minute ahead differs from the one the view saw at its first open, which is what
    // triggers the reload.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    file.close();

    // applyInputs sees the new time and starts the second open; settle waits for that read.
    view->applyInputs();
    settle();
    EXPECT_EQ(view->documentOpens(), 2);
    EXPECT_EQ(view->pageCount(), 3);
    EXPECT_EQ(sectionMarks(1).size(), 1u) << "the section marks are back with the pages";
    EXPECT_TRUE(view->beatCursor()) << "beats laid out again and the cursor shown";
}

TEST_F(ScorePageViewTest, anUnreadableFileIsOpenedAgainOnlyWhenItsTimeChanges)
{
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A PDF header with no document after it, so the read yields no pages.
    bad.write("%PDF-1.4 this is not a document");
    bad.close();
    open(false);
    EXPECT_EQ(view->pageCount(), 0);
    // Thirty updates and a beat change with the file's time unchanged must not open it again.
    for (int i = 0; i < 30; ++i)
        view->applyInputs();
    view->setActiveBeat(newUuid());
    EXPECT_EQ(view->documentOpens(), 1);
    // With no pages there is no placement for a new section.
    EXPECT_FALSE(view->visiblePlacement());

    // A readable two-page file with a new time: exactly one more open.
    ASSERT_TRUE(test::writeNotationPdf(path, test::readerPages(2)));
    ASSERT_TRUE(bad.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        bad.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    bad.close();
    view->applyInputs();
    settle();
    EXPECT_EQ(view->documentOpens(), 2);
    EXPECT_EQ(view->pageCount(), 2);
}

TEST_F(ScorePageViewTest, thePlacementIsCentredAndClampedInsideItsPage)
{
    struct Case {
        QSizeF page;
        QPointF expected; // NaN: the visible centre's own corner
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An unclamped placement has its corner 28 and 12 points below and left of the visible centre,
    // half the 56 by 24 box.
    const Case cases[] = {
        {{595, 842}, {nan, nan}},
        // The visible centre lies below this short page: held 8 points above its lower edge.
        {{595, 200}, {nan, 8}},
        // Narrower than 72 points and lower than 40: the upper limits win, maxX - 64 and maxY - 32.
        {{60, 30}, {-4, -2}},
    };
    // One page a row, so page 0 alone is laid out and the item's centre maps into it.
    view->setTwoPageMode(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.height());
        // Each case writes its own file, named by page height, so each source is a new path.
        const QString file = dir.filePath(QStringLiteral("page%1.pdf").arg(c.page.height()));
        ASSERT_TRUE(test::writeBlankPdf(file, {c.page}));
        view->setSource(QUrl::fromLocalFile(file));
        settle();
        const std::optional<ScoreSectionPlacement> placement = view->visiblePlacement();
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->page, 0);
        EXPECT_EQ(placement->bounds.size(), QSizeF(56, 24));
        // The item's centre in page 0's points: where an unclamped box is centred.
        const QPointF centre = view->toPage(0, QPointF(700, 500));
        EXPECT_NEAR(placement->bounds.x(), std::isnan(c.expected.x()) ? centre.x() - 28 : c.expected.x(),
                    1e-6);
        EXPECT_NEAR(placement->bounds.y(), std::isnan(c.expected.y()) ? centre.y() - 12 : c.expected.y(),
                    1e-6);
    }
}

TEST_F(ScorePageViewTest, aRequestedPageTurnsPostsAPlacementAndIsClearedOnTheNextTurn)
{
    open(false);
    QSignalSpy posted(view, &ScorePageView::visiblePlacementPosted);
    // Placements posted while opening are drained and cleared, so the count below belongs to the
    // turn alone.
    QCoreApplication::processEvents();
    posted.clear();

    // The turn happens at once; the request is only cleared when the event loop next runs.
    view->setRequestedPage(2);
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_GT(view->contentY(), 0);
    EXPECT_EQ(view->requestedPage(), 2) << "cleared only on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(view->requestedPage(), -1);
    EXPECT_GE(posted.count(), 1);
    // The posted placement reaches the sections model on the page turned to.
    EXPECT_EQ(sections.visiblePlacement().page, 2);

    // The same page again after scrolling away turns there again.
    view->scrollBy(0, -1e6);
    ASSERT_EQ(view->currentPage(), 0);
    view->setRequestedPage(2);
    EXPECT_EQ(view->currentPage(), 2);
    QCoreApplication::processEvents();

    const double y = view->contentY();
    // Four pages have no page 9: nothing scrolls and the request is left as it was.
    view->setRequestedPage(9);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->requestedPage(), 9) << "an index past the end stays";
    EXPECT_EQ(view->contentY(), y);
}

TEST_F(ScorePageViewTest, zoomStepsCountFromTheFitThatAReloadRestores)
{
    open(false);
    const double fit = view->pageScale();
    // Step 2 gives twice the fitted scale here and turns auto-scaling off.
    view->setZoomStep(2);
    EXPECT_FALSE(view->autoScales());
    EXPECT_NEAR(view->pageScale(), fit * 2, 1e-9);

    // Narrowing a zoomed view leaves its scale as it is.
    view->setWidth(1000);
    EXPECT_NEAR(view->pageScale(), fit * 2, 1e-9) << "a zoomed view keeps its scale";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // The reload fits anew for the 1000-point width and applies the step on top of that fit.
    view->applyInputs();
    settle();
    // The same fit formula as the layout test, for a 1000-point width.
    const double newFit = (1000 - 2 * ScorePageView::pagePadding - ScorePageView::pageGap) / (2 * 595.0);
    EXPECT_NEAR(view->pageScale(), newFit * 2, 1e-9) << "the step applied anew from the restored fit";

    // Step 0 returns to the fit itself.
    view->setZoomStep(0);
    EXPECT_NEAR(view->pageScale(), newFit, 1e-9);
}

TEST(ScorePageViewMaths, resizingKeepsTheAspectAndTheOppositeCorner)
{
    struct Case {
        QRectF from;
        Corner corner;
        QPointF to;
        QRectF expected;
    };
    // Heights that keep the 56:24 aspect for widths 80 and 200.
    const double h80 = 80 * 24 / 56.0;
    const double h200 = 200 * 24 / 56.0;
    // Width is the x distance from the kept opposite corner to the pointer, and height follows the
    // aspect. With y up, dragging topRight keeps (100, 100) and bottomRight keeps (100, 124). The
    // last two cases meet the limits: a 656-point width is cut to 360 and a 1-point width raised
    // to 50.
    const Case cases[] = {
        {{100, 100, 56, 24}, Corner::topRight, {180, 130}, {100, 100, 80, h80}},
        {{100, 100, 56, 24}, Corner::bottomRight, {300, 50}, {100, 124 - h200, 200, h200}},
        {{100, 100, 56, 24}, Corner::topLeft, {76, 110}, {156 - 80, 100, 80, h80}},
        {{100, 100, 56, 24},
         Corner::bottomLeft,
         {-500, 100},
         {156 - 360, 124 - 360 * 24 / 56.0, 360, 360 * 24 / 56.0}},
        {{100, 100, 56, 24}, Corner::topRight, {101, 101}, {100, 100, 50, 50 * 24 / 56.0}},
    };
    for (const Case &c : cases) {
        const QRectF r = ScorePageView::resizedBounds(c.from, c.corner, c.to);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
    // 80 * 24 / 56 = 34.2857, within 0.005 of 34.29.
    EXPECT_NEAR(ScorePageView::resizedBounds({100, 100, 56, 24}, Corner::topRight, {180, 130}).height(),
                34.29, 0.005);

    // Damaged starting sizes count as 1: the result is finite and within the limits.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and partly infinite rectangles, with a zero height among them, each
    // against an ordinary, a NaN and an infinite pointer on every corner.
    for (const QRectF &from : {QRectF(100, 100, 0, 0), QRectF(100, 100, -20, -5), QRectF(100, 100, nan, nan),
                               QRectF(nan, inf, 56, 24), QRectF(100, 100, 56, 0)}) {
        for (Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight}) {
            for (QPointF to : {QPointF(300, 300), QPointF(nan, nan), QPointF(-inf, inf)}) {
                const QRectF r = ScorePageView::resizedBounds(from, corner, to);
                EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                            std::isfinite(r.height()));
                EXPECT_GE(r.width(), 50);
                EXPECT_LE(r.width(), 360);
            }
        }
    }
}

TEST(ScorePageViewMaths, cornerHandlesAreAtLeast18PointsAndTestedBottomFirst)
{
    struct Case {
        QRectF rect;
        QPointF point;
        std::optional<Corner> expected;
    };
    // On a 56 by 24 box the handle reaches 9 points in (108.9 hits, 109.1 misses); on a 200 by 150
    // box about 13.5, so it grows with the box. With y up, (100, 100) is the bottom-left corner.
    const Case cases[] = {
        {{100, 100, 56, 24}, {108.9, 108.9}, Corner::bottomLeft},
        {{100, 100, 56, 24}, {109.1, 100}, std::nullopt},
        {{100, 100, 56, 24}, {156, 124}, Corner::topRight},
        {{100, 100, 56, 24}, {100, 124}, Corner::topLeft},
        {{100, 100, 56, 24}, {156, 100}, Corner::bottomRight},
        {{100, 100, 200, 150}, {113.4, 113.4}, Corner::bottomLeft},
        {{100, 100, 200, 150}, {113.6, 100}, std::nullopt},
        // A box too small for four separate handles: the bottom ones are tested first.
        {{100, 100, 10, 10}, {105, 105}, Corner::bottomLeft},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScorePageView::resizeCorner(c.point, c.rect), c.expected)
            << c.point.x() << "," << c.point.y();
    // Opposite corners share a shape: topLeft with bottomRight, topRight with bottomLeft.
    EXPECT_EQ(ScorePageView::resizeCursor(Corner::topLeft), Qt::SizeHorCursor);
    EXPECT_EQ(ScorePageView::resizeCursor(Corner::bottomRight), Qt::SizeHorCursor);
    EXPECT_EQ(ScorePageView::resizeCursor(Corner::topRight), Qt::SizeVerCursor);
    EXPECT_EQ(ScorePageView::resizeCursor(Corner::bottomLeft), Qt::SizeVerCursor);
}

TEST_F(ScorePageViewTest, aBeatClickPlaysFromItOnceAndSwallowsTheRelease)
{
    open();
    QSignalSpy played(view, &ScorePageView::playBeat);
    // Press and release on the centre of beat 5's box, on page 0.
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0, box(5).center()));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0, box(5).center()));
    ASSERT_EQ(played.count(), 1);
    // The signal's first argument turns back into the beat's id through its string form.
    EXPECT_EQ(QUuid(played.at(0).at(0).toString()), beats[5].id);
    // The release is taken by the view, and no drag is left running.
    EXPECT_FALSE(view->isDragging());

    // Off the beats and the boxes the press is not taken.
    QTest::mouseClick(&window, Qt::LeftButton, {}, at(0, {300, 300}));
    EXPECT_EQ(played.count(), 1);
}

TEST_F(ScorePageViewTest, aPressGrabsABoxWithinTenPointsOfItsEdgeAndTheTopmostOfTwo)
{
    // The box spans x 100 to 156 and y 300 to 324; presses go at y 312, its middle.
    addSection(QRectF(100, 300, 56, 24));
    open();
    struct Case {
        double left;
        bool grabs;
    };
    // Nine points left of the edge grabs and eleven does not, so the reach lies between; x 128 is
    // inside.
    for (const Case &c : {Case{100 - 9, true}, Case{100 - 11, false}, Case{128, true}}) {
        QTest::mousePress(&window, Qt::LeftButton, {}, at(0, {c.left, 312}));
        EXPECT_EQ(view->isDragging(), c.grabs) << c.left;
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0, {c.left, 312}));
        EXPECT_FALSE(view->isDragging());
    }

    // A second box overlapping the first from x 120 to 156.
    addSection(QRectF(120, 300, 56, 24), 0, QStringLiteral("Chorus"));
    ASSERT_EQ(sectionMarks(0).size(), 2u);
    // x 140 lies in both boxes; the drag moves whichever is grabbed 100 points up.
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0, {140, 312}));
    QTest::mouseMove(&window, at(0, {140, 412}));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0, {140, 412}));
    EXPECT_NEAR(sections.sections()[1].bounds.y(), 400, 1.5) << "the box added last is on top";
    EXPECT_EQ(sections.sections()[0].bounds, QRectF(100, 300, 56, 24));
}

TEST_F(ScorePageViewTest, aDragAcrossPagesReportsEveryStepAndSavesIt)
{
    addSection(QRectF(100, 300, 56, 24));
    open();
    const QUuid id = sections.sections()[0].id;
    // Grabbed 10 points in from the box's corner on each axis, so the corner follows the pointer
    // at (x - 10, y - 10).
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0, {110, 310}));
    struct Step {
        int page;
        QPointF point;
    };
    for (const Step &s :
         {Step{0, {300, 400}}, Step{0, {560, 420}}, Step{1, {60, 430}}, Step{1, {200, 450}}}) {
        QTest::mouseMove(&window, at(s.page, s.point));
        ASSERT_EQ(sections.sections().size(), 1u);
        EXPECT_EQ(sections.sections()[0].page, s.page);
        EXPECT_NEAR(sections.sections()[0].bounds.x(), s.point.x() - 10, 1.5);
        EXPECT_NEAR(sections.sections()[0].bounds.y(), s.point.y() - 10, 1.5);
        EXPECT_EQ(sections.sections()[0].bounds.size(), QSizeF(56, 24));
        // Reads back the file the model writes under the project folder after each move.
        const auto saved = ScoreSectionsFile::load(dir.path());
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, sections.sections()) << "every step is saved";
        EXPECT_EQ(sectionMarks(s.page).size(), 1u);
        EXPECT_EQ(sectionMarks(1 - s.page).size(), 0u) << "the mark moved to the page under the pointer";
        EXPECT_TRUE(view->beatAnchor()) << "the anchor line shows while moving";
    }
    EXPECT_EQ(sections.sections()[0].id, id);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(1, {200, 450}));
    EXPECT_FALSE(view->beatAnchor()) << "gone at release";
    EXPECT_EQ(sectionMarks(1).size(), 1u);
}

TEST_F(ScorePageViewTest, aCornerResizesWithoutAnAnchorLine)
{
    addSection(QRectF(100, 300, 56, 24));
    open();
    // With y up, (156, 324) is the top-right corner, whose shape is the vertical one.
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0, {156, 324}));
    EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor);
    // Dragging to x 180 gives width 80 with the bottom-left corner (100, 300) kept.
    QTest::mouseMove(&window, at(0, {180, 330}));
    EXPECT_FALSE(view->beatAnchor());
    const QRectF r = sections.sections()[0].bounds;
    EXPECT_NEAR(r.x(), 100, 1e-9);
    EXPECT_NEAR(r.y(), 300, 1e-9);
    EXPECT_NEAR(r.width(), 80, 1.5);
    EXPECT_NEAR(r.height(), r.width() * 24 / 56, 1e-9);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0, {180, 330}));
}

TEST_F(ScorePageViewTest, thePointerShapeTellsWhatAClickWouldDo)
{
    addSection(QRectF(100, 300, 56, 24));
    // A second box over beat 2's box.
    open();
    // Beat 2's box, taken after open so the Bridge box below can be placed over it.
    const QRectF over = box(2);
    addSection(QRectF(over.left() - 20, over.top() - 2, 56, 24), 0, QStringLiteral("Bridge"));

    struct Case {
        QPointF point;
        Qt::CursorShape shape;
    };
    // On the Verse box: its body gives the open hand and its corners the resize shapes, empty page
    // the arrow, a beat box the pointing hand.
    const Case cases[] = {
        {{128, 312}, Qt::OpenHandCursor},          {{100, 324}, Qt::SizeHorCursor},
        {{156, 300}, Qt::SizeHorCursor},           {{156, 324}, Qt::SizeVerCursor},
        {{100, 300}, Qt::SizeVerCursor},           {{300, 200}, Qt::ArrowCursor},
        {box(5).center(), Qt::PointingHandCursor},
    };
    for (const Case &c : cases) {
        QTest::mouseMove(&window, at(0, c.point));
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.point.x() << "," << c.point.y();
    }
    // Hover follows the last point, on beat 5's box.
    EXPECT_TRUE(view->beatHover());
    EXPECT_EQ(view->beatHover()->beatID, beats[5].id);
    QTest::mouseMove(&window, at(0, {300, 200}));
    EXPECT_FALSE(view->beatHover());

    // Over a beat under a section box: the hand and the hover, yet a press grabs the box.
    QSignalSpy played(view, &ScorePageView::playBeat);
    // Over both the Bridge box and beat 2: pointer shape and hover go to the beat.
    QTest::mouseMove(&window, at(0, over.center()));
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(view->beatHover());
    EXPECT_EQ(view->beatHover()->beatID, beats[2].id);
    // The press goes to the box instead: a drag starts with the closed hand.
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0, over.center()));
    EXPECT_TRUE(view->isDragging());
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    // The press grabbed the box, so no playBeat was sent.
    EXPECT_EQ(played.count(), 0);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0, over.center()));
}

} // namespace
