/*
 * Tests the home screen preview: the math in HomePreviewMath (chart and cursor poses, chip
 * progress, the reveal curve, particles and grid lines), the PDF thumbnails made by
 * HomeScorePicture, and how the carousel hands over the featured facts when a PDF vanishes. The
 * math tests call pure functions with chosen times and directions. The picture tests write real
 * PDFs into a temporary folder and wait for asynchronous loads to finish.
 */
#include "LibraryTestSupport.h"
#include "library/ProjectStore.h"
#include "screens/home/HomeCarouselModel.h"
#include "screens/home/HomePreviewItems.h"
#include "screens/home/HomePreviewMotion.h"

#include "FakeEngineService.h"
#include "TestLoop.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;
namespace M = brisola::HomePreviewMath;

namespace {

// A resolution of 72 makes one device unit equal one point. With no margins, the rectangle of half
// the page's width and height blackens exactly the top-left quarter of each page.
void writePDF(const QString &path, QSizeF points, int pages = 1)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins({});
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRectF(QPointF(0, 0), points / 2), Qt::black);
    }
}

} // namespace

TEST(HomePreviewMotion, startsOffsideMirroredByDirectionAndRestsAfterTheFlight)
{
    // s is the direction, +1 or -1. Every x offset and rotation in the start pose flips sign with
    // it.
    for (const double s : {1.0, -1.0}) {
        SCOPED_TRACE(s);
        const M::Pose start = M::poseAt(0, s, false);
        EXPECT_DOUBLE_EQ(start.chartX, 354 * s);
        EXPECT_DOUBLE_EQ(start.chartY, -12);
        EXPECT_DOUBLE_EQ(start.chartRotation, 2.2 * s);
        EXPECT_DOUBLE_EQ(start.chartScale, 0.94);
        EXPECT_DOUBLE_EQ(start.chartOpacity, 0);
        EXPECT_DOUBLE_EQ(start.cursorX, 190 * s);
        EXPECT_DOUBLE_EQ(start.cursorOpacity, 0);

        // Each step ends on its pose and the next starts from there, so nothing jumps.
        const M::Pose justBefore = M::poseAt(0.6499999, s, false);
        EXPECT_NEAR(justBefore.chartX, 138 * s, 0.01);
        EXPECT_NEAR(M::poseAt(0.65, s, false).chartX, 138 * s, 1e-6);
        EXPECT_NEAR(justBefore.cursorX, 74 * s, 0.01);
        EXPECT_TRUE(justBefore.grabbing);
        EXPECT_FALSE(M::poseAt(0.7, s, false).grabbing);
        EXPECT_NEAR(M::poseAt(1.4799999, s, false).chartX, -3 * s, 0.01);
        EXPECT_DOUBLE_EQ(M::poseAt(0.31, s, false).chartOpacity, 1);

        // From kSequenceSeconds on, any later time, even 100 s, gives the rest pose.
        for (const double t : {M::kSequenceSeconds, 2.5, 100.0}) {
            const M::Pose rest = M::poseAt(t, s, false);
            EXPECT_DOUBLE_EQ(rest.chartX, 0);
            EXPECT_DOUBLE_EQ(rest.chartRotation, 0);
            EXPECT_DOUBLE_EQ(rest.chartScale, 1);
            EXPECT_DOUBLE_EQ(rest.chartOpacity, 1);
            EXPECT_DOUBLE_EQ(rest.cursorOpacity, 0);
        }
    }
    // Between keys the chart moves monotonically towards the next pose.
    EXPECT_GT(M::poseAt(0.2, 1, false).chartX, M::poseAt(0.4, 1, false).chartX);
    EXPECT_LT(M::poseAt(0.2, -1, false).chartX, M::poseAt(0.4, -1, false).chartX);
}

TEST(HomePreviewMotion, reduceMotionRestsAtOnceWithoutPointerAndWithEveryChipShown)
{
    for (const double t : {0.0, 0.5, 3.0}) {
        // With reduced motion every time gives the rest pose with no cursor, and every chip is
        // fully shown whatever its delay.
        const M::Pose pose = M::poseAt(t, -1, true);
        EXPECT_DOUBLE_EQ(pose.chartX, 0);
        EXPECT_DOUBLE_EQ(pose.chartScale, 1);
        EXPECT_DOUBLE_EQ(pose.chartOpacity, 1);
        EXPECT_DOUBLE_EQ(pose.cursorOpacity, 0);
        for (const double delay : {1.72, 1.79, 1.9})
            EXPECT_DOUBLE_EQ(M::chipProgress(t, delay, true), 1);
    }
}

TEST(HomePreviewMotion, chipsCondenseAfterTheirDelayAndShowOnlyPastTheThreshold)
{
    // Progress is 0 up to and including the delay and reaches 1 kMaterializeSeconds after it.
    EXPECT_DOUBLE_EQ(M::chipProgress(0, 1.72, false), 0);
    EXPECT_DOUBLE_EQ(M::chipProgress(1.72, 1.72, false), 0);
    EXPECT_GT(M::chipProgress(2.2, 1.72, false), 0);
    EXPECT_LT(M::chipProgress(2.2, 1.72, false), 1);
    EXPECT_NEAR(M::chipProgress(1.9 + M::kMaterializeSeconds, 1.9, false), 1, 1e-9);
    // reveal stays 0 up to 0.46 and maps 0.73, halfway between 0.46 and 1, to 0.5.
    EXPECT_DOUBLE_EQ(M::reveal(0), 0);
    EXPECT_DOUBLE_EQ(M::reveal(0.46), 0);
    EXPECT_NEAR(M::reveal(0.73), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(M::reveal(1), 1);
}

TEST(HomePreviewParticles, invisibleAtBothEndsAndTheSameForTheSameSeedAndIndex)
{
    EXPECT_DOUBLE_EQ(M::cloudAlpha(0), 0);
    EXPECT_DOUBLE_EQ(M::cloudAlpha(1), 0);
    EXPECT_DOUBLE_EQ(M::cloudAlpha(0.4), 1);

    // Arguments are seed, index, progress, width and height. The same seed and index give the same
    // rectangle, while another seed moves it.
    const M::Particle a = M::particle(17, 5, 0.3, 200, 100);
    EXPECT_EQ(a.rect, M::particle(17, 5, 0.3, 200, 100).rect);
    EXPECT_NE(a.rect, M::particle(113, 5, 0.3, 200, 100).rect);
    EXPECT_EQ(a.tone, 0);                                 // every fifth is white
    EXPECT_EQ(M::particle(17, 3, 0.3, 200, 100).tone, 1); // else every third cyan
    EXPECT_EQ(M::particle(17, 4, 0.3, 200, 100).tone, 2); // else the signal colour
    // At the end every particle sits at its home point inside the area.
    for (int i = 0; i < 92; ++i) {
        const QRectF home = M::particle(227, i, 1, 200, 100).rect;
        EXPECT_GE(home.x(), 200 * 0.07 - 1e-9);
        EXPECT_LE(home.x(), 200 * 0.93 + 1e-9);
        EXPECT_GE(home.y(), 100 * 0.16 - 1e-9);
        EXPECT_LE(home.y(), 100 * 0.84 + 1e-9);
    }
}

TEST(HomePreviewGrid, linesEvery54PointsUpToAndIncludingTheEdge)
{
    // Lines run from 0 in steps of 54: 0, 54, …, 540 gives 11. At 539 the last line would pass the
    // edge, so only 10 remain. A negative size gives none.
    const std::vector<double> lines = M::gridLines(540);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_DOUBLE_EQ(lines.front(), 0);
    EXPECT_DOUBLE_EQ(lines.back(), 540);
    EXPECT_EQ(M::gridLines(539).size(), 10u);
    EXPECT_TRUE(M::gridLines(-1).empty());
}

TEST(HomeScorePicture, drawsTheFirstPageFittedAndNothingForBadFiles)
{
    QTemporaryDir dir;
    const QString portrait = dir.filePath(QStringLiteral("portrait.pdf"));
    const QString landscape = dir.filePath(QStringLiteral("landscape.pdf"));
    const QString notPDF = dir.filePath(QStringLiteral("not.pdf"));
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    writePDF(portrait, QSizeF(595, 842), 3);
    writePDF(landscape, QSizeF(842, 595));
    // This file starts like a PDF but has no valid body. It must fail like the empty and missing
    // files do.
    writeFile(notPDF, "%PDF-1.7 this is not a PDF");
    writeFile(empty, "");

    // The bounds allow one pixel over 900×1200. The portrait page keeps its 595:842 ratio, and
    // only the first of its three pages is drawn.
    const QImage tall = HomeScorePicture::thumbnail(portrait);
    ASSERT_FALSE(tall.isNull());
    EXPECT_LE(tall.width(), 901);
    EXPECT_LE(tall.height(), 1201);
    EXPECT_NEAR(double(tall.width()) / tall.height(), 595.0 / 842, 0.01);
    // The page is drawn, not blank: its top-left quarter is black.
    EXPECT_LT(qGray(tall.pixel(10, 10)), 40);
    EXPECT_GT(qGray(tall.pixel(tall.width() - 10, tall.height() - 10)), 215);

    const QImage wide = HomeScorePicture::thumbnail(landscape);
    ASSERT_FALSE(wide.isNull());
    EXPECT_NEAR(wide.width(), 900, 1);
    EXPECT_NEAR(double(wide.width()) / wide.height(), 842.0 / 595, 0.01);

    // A page of absurd size is drawn within the card's pixels, not at its own.
    const QString ribbon = dir.filePath(QStringLiteral("ribbon.pdf"));
    // A 72×14400 point page would be very tall at its own scale. It must be shrunk to fit within
    // 1200 pixels in height and 900×1200 in total area.
    writePDF(ribbon, QSizeF(72, 14400));
    const QImage narrow = HomeScorePicture::thumbnail(ribbon);
    ASSERT_FALSE(narrow.isNull());
    EXPECT_LE(narrow.height(), 1200);
    EXPECT_LE(qint64(narrow.width()) * narrow.height(), 900 * 1200);

    // Each bad input, including an empty path, gives a null image rather than a partial one.
    for (const QString &bad : {notPDF, empty, dir.filePath(QStringLiteral("gone.pdf")), QString()})
        EXPECT_TRUE(HomeScorePicture::thumbnail(bad).isNull()) << bad.toStdString();

    EXPECT_TRUE(HomeScorePicture::fitted(QSizeF(0, 842), QSizeF(900, 1200)).isEmpty());
    // A zero-width page cannot be fitted and gives an empty size. An 842×595 page in a 400×600 box
    // is limited by width: 400 × about 282.7.
    EXPECT_EQ(HomeScorePicture::fitted(QSizeF(842, 595), QSizeF(400, 600)), QSizeF(400, 400 * 595.0 / 842));
}

TEST(HomeScorePicture, aNewSourceClearsTheOldPictureAndAStaleResultNeverReplacesIt)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    const QString second = dir.filePath(QStringLiteral("second.pdf"));
    writePDF(first, QSizeF(595, 842));
    writePDF(second, QSizeF(842, 595));

    HomeScorePicture picture;
    EXPECT_FALSE(picture.loaded());
    picture.setSource(QUrl::fromLocalFile(first));
    ASSERT_TRUE(waitUntil([&] { return picture.loaded(); }));
    EXPECT_TRUE(picture.hasPicture());

    // The second source starts empty at once; the first's late result, if any, is dropped.
    picture.setSource(QUrl::fromLocalFile(second));
    EXPECT_FALSE(picture.hasPicture());
    EXPECT_FALSE(picture.loaded());
    // A missing file still ends with loaded set true, just with no picture.
    picture.setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.pdf"))));
    ASSERT_TRUE(waitUntil([&] { return picture.loaded(); }));
    // Give the earlier runs time to land; none of them may show.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(picture.hasPicture());
}

TEST(HomeCarousel, theFeaturedFactsHandOverWhenTheFeaturedPDFDisappears)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Library"));
    const QString kept = makeFolder(root, QStringLiteral("Kept"), {QStringLiteral("Kept.pdf")});
    const QString gone = makeFolder(root, QStringLiteral("Gone"), {QStringLiteral("Gone.pdf")});
    ProjectStore store(ProjectScanner{root}, std::make_unique<FakeEngineService>());
    store.reload();
    HomeCarouselModel carousel;
    carousel.setListing(store.listing());
    ASSERT_EQ(carousel.ids().size(), 2);
    // The starting order of the two ids is not assumed, so one tick moves to the other when
    // needed.
    if (carousel.featuredID() != gone)
        carousel.tick();
    ASSERT_EQ(carousel.featuredID(), gone);
    EXPECT_EQ(carousel.featuredTitle(), QStringLiteral("Gone"));
    // Here the featured project has no known BPM, so featuredBpm is an invalid variant.
    EXPECT_FALSE(carousel.featuredBpm().isValid());

    QSignalSpy changed(&carousel, &HomeCarouselModel::featuredProjectChanged);
    // Once Gone's PDF is removed, the next tick checks disk again. Featuring passes to Kept, and
    // its title and PDF URL follow.
    ASSERT_TRUE(QFile::remove(QDir(gone).filePath(QStringLiteral("Gone.pdf"))));
    carousel.tick();
    EXPECT_EQ(carousel.featuredID(), kept);
    EXPECT_EQ(carousel.featuredTitle(), QStringLiteral("Kept"));
    EXPECT_EQ(carousel.featuredPdfURL(),
              QUrl::fromLocalFile(QDir(kept).filePath(QStringLiteral("Kept.pdf"))));
    EXPECT_GE(changed.count(), 1);
}
