/*
 * Tests HomeLayout's size rules and HomeCarouselModel's behaviour. The carousel tests cover
 * cycling through ids, which way each card leans, keeping the index when the list changes, and
 * featuring only projects whose PDF exists. Some tests set ids directly. Others build a
 * ProjectStore over folders in a temporary library and pass its listing, which is where the PDF
 * check applies.
 */
#include "LibraryTestSupport.h"
#include "library/ProjectStore.h"
#include "screens/home/HomeCarouselModel.h"
#include "screens/home/HomeLayout.h"

#include "FakeEngineService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

TEST(HomeLayout, choosesTheLayoutFromWidthHeightAndAFeaturedProject)
{
    struct Case {
        double w, h;
        bool featured;
        const char *layout;
    };
    // Layout A needs a width of at least 980, a height of at least 650 and a featured project.
    // Otherwise a featured project gives B and no featured project gives C, as 700×540 shows both
    // ways.
    const Case cases[] = {
        {980, 650, true, "A"},   {979, 650, true, "B"}, {980, 649, true, "B"},
        {1440, 900, false, "C"}, {700, 540, true, "B"}, {700, 540, false, "C"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeLayout::layout(c.w, c.h, c.featured), QString::fromLatin1(c.layout))
            << c.w << "x" << c.h;
}

TEST(HomeLayout, stackedPaddingAndPreviewScaleFollowTheWidth)
{
    // Each padding steps up at width 680. Below 514 the preview shrinks, for example to 456/470 at
    // 500, and the copy turns compact below 900.
    EXPECT_EQ(HomeLayout::stackedPadding(679), 22);
    EXPECT_EQ(HomeLayout::stackedPadding(680), 34);
    EXPECT_NEAR(HomeLayout::previewScale(500), 456.0 / 470.0, 1e-9);
    EXPECT_NEAR(HomeLayout::previewScale(500), 0.970, 0.001);
    EXPECT_EQ(HomeLayout::previewScale(514), 1.0);
    EXPECT_EQ(HomeLayout::previewScale(1200), 1.0);
    EXPECT_EQ(HomeLayout::copyPadding(679), 22);
    EXPECT_EQ(HomeLayout::copyPadding(680), 40);
    EXPECT_TRUE(HomeLayout::compactCopy(899));
    EXPECT_FALSE(HomeLayout::compactCopy(900));
}

TEST(HomeCarousel, cyclesThroughTheFeaturedProjectsAndLeansByParity)
{
    // With no ids, tick keeps index 0 and the featured id empty. With one id, tick stays on it.
    HomeCarouselModel none;
    none.setIDs({});
    none.tick();
    EXPECT_EQ(none.index(), 0);
    EXPECT_EQ(none.featuredID(), QString());

    HomeCarouselModel one;
    one.setIDs({"A"});
    one.tick();
    EXPECT_EQ(one.index(), 0);
    EXPECT_EQ(one.featuredID(), "A");

    HomeCarouselModel three;
    three.setIDs({"A", "B", "C"});
    QStringList featured{three.featuredID()};
    std::vector<double> directions{three.direction()};
    for (int i = 0; i < 3; ++i) {
        three.tick();
        featured.append(three.featuredID());
        directions.push_back(three.direction());
    }
    EXPECT_EQ(featured, (QStringList{"A", "B", "C", "A"}));
    // The lean follows the index: 1 at index 0, -1 at 1, 1 at 2. Wrapping from C back to A gives
    // index 0 again, so the lean is 1.
    EXPECT_EQ(directions, (std::vector<double>{1, -1, 1, 1}));
}

TEST(HomeCarousel, keepsTheIndexWhenTheListChangesUnlessItNoLongerFits)
{
    HomeCarouselModel carousel;
    carousel.setIDs({"A", "B", "C"});
    carousel.tick();
    carousel.tick();
    ASSERT_EQ(carousel.featuredID(), "C");

    QSignalSpy featured(&carousel, &HomeCarouselModel::featuredChanged);
    // The index stays 2 when the list grows, so the featured id changes from C to B and
    // featuredChanged fires once.
    carousel.setIDs({"D", "A", "B", "C"});
    EXPECT_EQ(carousel.index(), 2);
    EXPECT_EQ(carousel.featuredID(), "B");
    EXPECT_EQ(featured.count(), 1);

    // An index that no longer fits returns to 0. An empty list leaves index 0 with no featured id.
    carousel.setIDs({"A", "B"});
    EXPECT_EQ(carousel.index(), 0);
    EXPECT_EQ(carousel.featuredID(), "A");
    carousel.setIDs({});
    EXPECT_EQ(carousel.index(), 0);
    EXPECT_EQ(carousel.featuredID(), QString());
}

TEST(HomeCarousel, featuresOnlyProjectsWhosePDFIsOnDisk)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Library"));
    const QString withPDF = makeFolder(root, QStringLiteral("With PDF"), {QStringLiteral("With PDF.pdf")});
    const QString removed = makeFolder(root, QStringLiteral("Removed"), {QStringLiteral("Removed.pdf")});
    ProjectStore store(ProjectScanner{root}, std::make_unique<FakeEngineService>());
    store.reload();
    ASSERT_EQ(store.projects().size(), 2u);
    std::vector<BrizProject> projects = store.projects();
    BrizProject without;
    without.id = QStringLiteral("no-pdf");
    without.title = QStringLiteral("Without");
    projects.push_back(without);
    // The extra record has no PDF URL at all. With the two scanned folders, that gives three
    // projects, of which only two have a PDF.
    store.setProjects(projects);

    HomeCarouselModel carousel;
    carousel.setListing(store.listing());
    EXPECT_EQ(carousel.ids().size(), 2);
    EXPECT_TRUE(carousel.ids().contains(withPDF));

    // A PDF removed on disk drops out at the next look, here the next tick.
    ASSERT_TRUE(QFile::remove(QDir(removed).filePath(QStringLiteral("Removed.pdf"))));
    carousel.tick();
    EXPECT_EQ(carousel.ids(), QStringList{withPDF});
    EXPECT_EQ(carousel.featuredID(), withPDF);
}
