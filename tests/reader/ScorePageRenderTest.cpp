// How the score page view draws its pages: pixel for pixel as the page renders, ready half a screen
// ahead of the scroll, within a memory budget whatever the size of the pages, and reloaded from
// disk by the next update when the file is replaced. The reader's tests run this file again at
// twice the pixel density.
#include "ProcessMemory.h"
#include "ReaderViewFixtures.h"
#include "TallPagesFixture.h"

#include "reader/PDFPageRenderer.h"
#include "reader/ScorePageView.h"
#include "reader/ScoreSectionsModel.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace brisola;

namespace {

// A score as printed: ten systems a page, notes all along them.
std::vector<std::vector<test::NotationSystem>> densePages(int pages)
{
    std::vector<test::NotationSystem> systems;
    for (int i = 0; i < 10; ++i) {
        test::NotationSystem system{760.0 - 75 * i, 40, 555, {40, 168, 297, 426, 555}, {}};
        for (int n = 0; n < 16; ++n)
            system.glyphs.push_back({50.0 + 31.5 * n, n % 5 == 4 ? char16_t{0xE4E5} : test::readerNotehead});
        systems.push_back(system);
    }
    return std::vector<std::vector<test::NotationSystem>>(static_cast<std::size_t>(pages), systems);
}

class ScorePageRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(test::musicFontFamily().isEmpty()) << "the music font did not load";
        path = dir.filePath(QStringLiteral("score.pdf"));
        window.resize(1001, 700);
        view = new ScorePageView(window.contentItem());
        // A fitted scale that puts no line or glyph of the fixture exactly on a pixel's edge, where
        // the renderer may round a part of a page and the whole page a pixel apart.
        view->setSize(QSizeF(1000.3, 700));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        dpr = window.effectiveDevicePixelRatio();
    }

    // Waits until the file's pages and staves are read, at most the document's time and the
    // helper's request under way as it runs out.
    void open(const QString &file)
    {
        view->setSource(QUrl::fromLocalFile(file));
        settle();
    }
    void settle()
    {
        const int limit = PDFReadLimits{}.maxDocumentMilliseconds + PDFPageRenderer::Limits{}.timeoutMs;
        ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }, limit)) << "still reading";
    }

    // Waits until nothing is left to render, at most the helper's limit for each tile the cache
    // can hold.
    void waitDrawn()
    {
        const qint64 tiles =
            ScorePageView::renderCacheBytes / (4LL * ScorePageView::tileSize * ScorePageView::tileSize);
        const int limit = static_cast<int>(PDFPageRenderer::Limits{}.timeoutMs * tiles);
        ASSERT_TRUE(test::waitUntil([&] { return view->pendingRenders() == 0; }, limit)) << "still rendering";
    }

    // What the view paints now, at the window's pixel density, into `image` when it has the size.
    QImage paintView(QImage image = {}) const
    {
        const QSize size(qRound(view->width() * dpr), qRound(view->height() * dpr));
        if (image.size() != size)
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view->paint(&painter);
        painter.end();
        return image;
    }

    struct Comparison {
        int wrong = 0;    // differ by more than an eighth of the range
        int compared = 0; // pixels of the visible pages
        int ink = 0;      // dark in the page rendered whole
        int inkShown = 0; // dark in the picture
    };
    // The visible pages against each page rendered whole at the same scale: a seam, a blur, a tile
    // missing or misplaced makes pixels differ.
    Comparison compare(const QImage &painted)
    {
        Comparison c;
        const double scale = view->pageScale() * dpr;
        for (int page = 0; page < view->pageCount(); ++page) {
            const QRectF inItem =
                QRectF(view->toItem(page, pageBox.topLeft()), view->toItem(page, pageBox.bottomRight()))
                    .normalized();
            if (!inItem.intersects(QRectF(0, 0, view->width(), view->height())))
                continue;
            const QPoint origin(qRound(inItem.left() * dpr), qRound(inItem.top() * dpr));
            const auto key = qMakePair(page, scale);
            if (!references.contains(key))
                references.insert(key, ScorePageView::renderPageImage(path, path, page, scale));
            const QImage &reference = references[key];
            // The last row and column meet the page's frame line.
            for (int y = 0; y < reference.height() - 1; ++y) {
                if (origin.y() + y < 0 || origin.y() + y >= painted.height())
                    continue;
                const auto *want = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
                const auto *got = reinterpret_cast<const QRgb *>(painted.constScanLine(origin.y() + y));
                for (int x = std::max(0, -origin.x());
                     x < reference.width() - 1 && origin.x() + x < painted.width(); ++x) {
                    const QRgb a = want[x];
                    const QRgb b = got[origin.x() + x];
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    c.wrong += d > 32;
                    c.ink += qGray(a) < 128;
                    c.inkShown += qGray(b) < 128;
                    ++c.compared;
                }
            }
        }
        return c;
    }

    QTemporaryDir dir;
    QString path;
    QQuickWindow window;
    ScorePageView *view = nullptr;
    double dpr = 1;
    QRectF pageBox{0, 0, 595, 842}; // the pages' visible box in user space
    QMap<QPair<int, double>, QImage> references;
};

} // namespace

TEST_F(ScorePageRenderTest, aScoreIsDrawnPixelForPixelAsItsPagesRender)
{
    struct Case {
        const char *name;
        std::string cropBox;
        QRectF box;
        int rotate;
    };
    const Case cases[] = {
        {"upright", "", QRectF(0, 0, 595, 842), 0},
        {"cropped and turned a quarter", "[20 30 580 800]", QRectF(20, 30, 560, 770), 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        ASSERT_TRUE(test::writeNotationPdf(path, densePages(4)));
        if (c.rotate != 0)
            test::setPageBoxes(path, c.cropBox, c.rotate);
        pageBox = c.box;
        references.clear();
        open(path);
        // Scrolled to fractions of a pixel too: the pages are drawn on whole device pixels.
        for (double scroll : {0.0, 333.3, 0.45, 701.7}) {
            SCOPED_TRACE(scroll);
            view->scrollBy(0, scroll);
            waitDrawn();
            const Comparison shown = compare(paintView());
            EXPECT_GT(shown.compared, 300'000 * dpr * dpr) << "the pages were not on screen";
            EXPECT_EQ(shown.wrong, 0) << "of " << shown.compared;
        }
    }
}

TEST_F(ScorePageRenderTest, halfAScreenAboveAndBelowIsDrawnBeforeItIsScrolledTo)
{
    // Five rows of two pages, each row shorter than the screen.
    ASSERT_TRUE(test::writeNotationPdf(path, densePages(10)));
    open(path);
    waitDrawn();
    const auto rowTop = [&](int page) { return view->toItem(page, {0, 842}).y() + view->contentY(); };
    ASSERT_GT(rowTop(2), view->height() / 2) << "the second row is below the screen";
    struct Step {
        const char *name;
        double from; // content y to start at
        double by;
    };
    const Step steps[] = {
        {"down into the second row", 0, view->height() / 2 - 2},
        {"up into the third row", rowTop(6) + 4, -(view->height() / 2 - 2)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        view->scrollBy(0, step.from - view->contentY());
        waitDrawn();
        view->scrollBy(0, step.by);
        // Painted at once, before any render could come back.
        const Comparison c = compare(paintView());
        EXPECT_GT(c.compared, 400'000 * dpr * dpr);
        EXPECT_EQ(c.wrong, 0) << "of " << c.compared << ": a part of the screen was not drawn yet";
    }
}

TEST_F(ScorePageRenderTest, afterAResizeThePagesStayDrawnUntilTheyAreDrawnAnew)
{
    ASSERT_TRUE(test::writeNotationPdf(path, densePages(4)));
    open(path);
    waitDrawn();
    const double scale = view->pageScale();
    view->setSize(QSizeF(view->width() - 150, view->height()));
    ASSERT_LT(view->pageScale(), scale);
    // Painted at once: the tiles of the former scale stand in, stretched, where the new ones are
    // not drawn yet.
    const Comparison stretched = compare(paintView());
    EXPECT_GT(stretched.inkShown, stretched.ink / 2) << "the pages went blank";
    waitDrawn();
    const Comparison anew = compare(paintView());
    EXPECT_EQ(anew.wrong, 0) << "of " << anew.compared;
}

TEST_F(ScorePageRenderTest, tenTallPagesScrolledEndToEndCostTheApplicationUnder100MB)
{
    // 72 x 14,400 pt pages, each more pixels at the fitted width than a page rendered whole may have.
    test::writeTallPages(path, 10);
    window.resize(1440, 900);
    view->setSize(QSizeF(1440, 900));
    // The window at its new size and the test's own picture of the screen come before the count.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    view->update();
    ASSERT_TRUE(test::waitUntil([&] { return !frames.isEmpty(); })) << "no frame drawn";
    QImage painted = paintView();
    ASSERT_TRUE(test::resetPeakMemory());
    const qint64 before = test::statusBytes("VmRSS");
    open(path);
    ASSERT_EQ(view->pageCount(), 10);
    ASSERT_GT(view->pageScale() * 14400 * 72 * view->pageScale() * dpr * dpr, PDFPageRenderer::maxPixels);
    int screens = 0;
    for (double y = -1; view->contentY() > y; view->scrollBy(0, 30 * view->height())) {
        y = view->contentY();
        waitDrawn();
        ++screens;
        // The diagonal line crosses every row of a page: each row of the visible pages has ink.
        painted = paintView(std::move(painted));
        for (int page = 0; page < view->pageCount(); ++page) {
            const QPointF top = view->toItem(page, {0, 14400}) * dpr;
            const QPointF bottom = view->toItem(page, {72, 0}) * dpr;
            const int from = std::max(0, static_cast<int>(std::ceil(top.y())) + 2);
            const int to = std::min(painted.height(), static_cast<int>(bottom.y()) - 2);
            int blank = 0;
            for (int row = from; row < to; ++row) {
                const auto *line = reinterpret_cast<const QRgb *>(painted.constScanLine(row));
                bool ink = false;
                for (int x = std::max(0, static_cast<int>(top.x()) + 2);
                     x < std::min(painted.width(), static_cast<int>(bottom.x()) - 2) && !ink; ++x)
                    ink = qGray(line[x]) < 128;
                blank += !ink;
            }
            EXPECT_EQ(blank, 0) << "page " << page << " at " << y << " has rows not drawn";
        }
    }
    EXPECT_GT(screens, 25) << "scrolled end to end";
    const double grown = static_cast<double>(test::statusBytes("VmHWM") - before) / (1024 * 1024);
    EXPECT_LT(grown, 100) << "MiB at the peak";
    EXPECT_LE(view->renderedBytes(), ScorePageView::renderCacheBytes);
}

TEST_F(ScorePageRenderTest, aFileReplacedOnDiskIsReloadedByTheNextPlacementWritten)
{
    ScoreSectionsModel sections;
    view->setSections(&sections);
    ASSERT_TRUE(test::writeNotationPdf(path, densePages(6)));
    open(path);
    ASSERT_EQ(view->pageCount(), 6);
    // A placement is written after a scroll, a layout (the window resized) and a move of the pointer.
    const std::function<void()> updates[] = {
        [&] { view->scrollBy(0, 120); },
        [&] { view->setSize(QSizeF(900, 700)); },
        [&] { QTest::mouseMove(&window, QPoint(400, 300 + view->pageCount())); },
    };
    int pages = 6;
    for (const std::function<void()> &update : updates) {
        SCOPED_TRACE(pages);
        pages = pages == 6 ? 5 : 6;
        ASSERT_TRUE(test::writeNotationPdf(path, densePages(pages)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60 * pages),
                                     QFileDevice::FileModificationTime));
        file.close();
        const int opens = view->documentOpens();
        QSignalSpy posted(view, &ScorePageView::visiblePlacementPosted);
        update();
        // The placement is written on the next turn of the event loop.
        QCoreApplication::processEvents();
        ASSERT_FALSE(posted.isEmpty()) << "no placement was written";
        EXPECT_EQ(view->documentOpens(), opens + 1);
        settle();
        EXPECT_EQ(view->pageCount(), pages);
    }
}
