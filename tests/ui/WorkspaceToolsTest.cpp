/*
 * Checks the slot that holds the working area's leading and accessory views together with the name
 * of the screen that owns them. publish fills the slot, and clear empties it only for the current
 * owner. The Later forms queue the same calls for a following event-loop turn, and those calls run
 * in the order they were made. Two signal spies count the announcements, one per view, and the
 * views are plain QQmlComponent objects used only as QObject pointers that a test can destroy.
 */
#include "ui/WorkspaceTools.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "TestLoop.h"

#include <memory>

namespace brisola {
namespace {

class WorkspaceToolsTest : public ::testing::Test {
protected:
    QQmlEngine engine;
    WorkspaceTools tools;
    // The spies are declared after tools, so they are destroyed before the object they watch.
    QSignalSpy leadingSpy{&tools, &WorkspaceTools::leadingChanged};
    QSignalSpy accessorySpy{&tools, &WorkspaceTools::accessoryChanged};

    std::unique_ptr<QQmlComponent> view() { return std::make_unique<QQmlComponent>(&engine); }
    // Adds up both signals. forgetAnnouncements sets the count back to zero, so a test counts only
    // what happens after its setup.
    int announcements() const { return int(leadingSpy.count() + accessorySpy.count()); }
    void forgetAnnouncements()
    {
        leadingSpy.clear();
        accessorySpy.clear();
    }
};

TEST_F(WorkspaceToolsTest, clearOnAnEmptySlotAnnouncesNothing)
{
    // With no owner nothing changes, so no signal fires and owner stays a null string.
    tools.clear(QStringLiteral("chartEditor"));
    EXPECT_EQ(announcements(), 0);
    EXPECT_TRUE(tools.owner().isNull());
}

TEST_F(WorkspaceToolsTest, publishFillsAllThreeWithTwoAnnouncements)
{
    auto title = view();
    // Both signals fire once each, even though the leading view stays null.
    tools.publish(QStringLiteral("scoreReader"), nullptr, title.get());
    EXPECT_EQ(tools.owner(), QStringLiteral("scoreReader"));
    EXPECT_EQ(tools.leading(), nullptr);
    EXPECT_EQ(tools.accessory(), title.get());
    EXPECT_EQ(leadingSpy.count(), 1);
    EXPECT_EQ(accessorySpy.count(), 1);
}

TEST_F(WorkspaceToolsTest, clearByAnotherOwnerLeavesTheViewsInPlace)
{
    auto title = view(), toolbar = view();
    tools.publish(QStringLiteral("chartEditor"), title.get(), toolbar.get());
    forgetAnnouncements();
    // A clear from a screen that does not own the slot is ignored.
    tools.clear(QStringLiteral("stems"));
    EXPECT_EQ(tools.leading(), title.get());
    EXPECT_EQ(tools.accessory(), toolbar.get());
    EXPECT_EQ(announcements(), 0);
}

TEST_F(WorkspaceToolsTest, aLateClearOfTheReplacedOwnerDoesNothing)
{
    auto editorTitle = view(), editorTools = view(), stemsTitle = view(), stemsTools = view();
    tools.publish(QStringLiteral("chartEditor"), editorTitle.get(), editorTools.get());
    tools.publish(QStringLiteral("stems"), stemsTitle.get(), stemsTools.get());
    // Once stems has taken over, the chart editor's clear names an owner that no longer holds the
    // slot.
    tools.clear(QStringLiteral("chartEditor"));
    EXPECT_EQ(tools.owner(), QStringLiteral("stems"));
    EXPECT_EQ(tools.leading(), stemsTitle.get());
    EXPECT_EQ(tools.accessory(), stemsTools.get());
}

TEST_F(WorkspaceToolsTest, publishingTwiceKeepsTheSecondPair)
{
    auto first = view(), second = view();
    tools.publish(QStringLiteral("chartEditor"), first.get(), first.get());
    // A second publish by the same owner replaces both views, and the accessory becomes null.
    tools.publish(QStringLiteral("chartEditor"), second.get(), nullptr);
    EXPECT_EQ(tools.leading(), second.get());
    EXPECT_EQ(tools.accessory(), nullptr);
}

TEST_F(WorkspaceToolsTest, backEmptiesTheSlotAndTheScreensOwnLateClearFindsItEmpty)
{
    auto title = view(), toolbar = view();
    tools.publish(QStringLiteral("chartEditor"), title.get(), toolbar.get());
    forgetAnnouncements();
    tools.clear(QStringLiteral("chartEditor")); // the title bar's back action
    // The first clear empties both views with one announcement each. The second clear finds no
    // owner and announces nothing.
    EXPECT_EQ(announcements(), 2);
    EXPECT_EQ(tools.leading(), nullptr);
    EXPECT_TRUE(tools.owner().isNull());
    tools.clear(QStringLiteral("chartEditor")); // the screen's clear on the next turn
    EXPECT_EQ(announcements(), 2);
}

TEST_F(WorkspaceToolsTest, anEarlyClearThenTheNewOwnersPublishEndsFilledByTheNewOwner)
{
    auto editorTitle = view(), stemsTitle = view();
    tools.publish(QStringLiteral("chartEditor"), editorTitle.get(), nullptr);
    tools.clear(QStringLiteral("chartEditor"));
    tools.publish(QStringLiteral("stems"), stemsTitle.get(), nullptr);
    EXPECT_EQ(tools.owner(), QStringLiteral("stems"));
    EXPECT_EQ(tools.leading(), stemsTitle.get());
}

TEST_F(WorkspaceToolsTest, aDestroyedViewIsDroppedAndAnnounced)
{
    auto title = view(), toolbar = view();
    tools.publish(QStringLiteral("chartEditor"), title.get(), toolbar.get());
    forgetAnnouncements();
    // Destroying the leading view drops only that view and fires leadingChanged alone; the owner
    // stays.
    title.reset();
    EXPECT_EQ(tools.leading(), nullptr);
    EXPECT_EQ(tools.accessory(), toolbar.get());
    EXPECT_EQ(leadingSpy.count(), 1);
    EXPECT_EQ(accessorySpy.count(), 0);
    EXPECT_EQ(tools.owner(), QStringLiteral("chartEditor"));
}

TEST_F(WorkspaceToolsTest, theNextTurnHopsRunInTheOrderTheyWereScheduled)
{
    auto editorTitle = view(), stemsTitle = view();
    tools.publish(QStringLiteral("chartEditor"), editorTitle.get(), nullptr);
    // The new area appears before the old one's removal is processed: publish, then late clear.
    tools.publishLater(QStringLiteral("stems"), stemsTitle.get(), nullptr);
    tools.clearLater(QStringLiteral("chartEditor"));
    EXPECT_EQ(tools.owner(), QStringLiteral("chartEditor")); // nothing happens synchronously
    ASSERT_TRUE(brisola::test::waitUntil([&] { return tools.owner() == QStringLiteral("stems"); }));
    // One more round lets the queued clear of chartEditor run. By then stems owns the slot, so its
    // title must remain.
    QCoreApplication::processEvents();
    EXPECT_EQ(tools.leading(), stemsTitle.get());
}

// A screen of the same kind replaces one whose removal is processed after: the old screen's late
// clear names its own view and leaves the new screen's tools; the new one's own clear clears.
TEST_F(WorkspaceToolsTest, aLateClearNamingItsViewSparesTheNextScreenOfTheSameKind)
{
    auto oldTools = view(), newTools = view(), gone = view();
    tools.publish(QStringLiteral("scoreReader"), nullptr, oldTools.get());
    tools.publishLater(QStringLiteral("scoreReader"), nullptr, newTools.get());
    // Once newTools is published, the clear naming oldTools no longer matches and does nothing.
    // The clear naming gone, whose view is destroyed before its turn, also leaves newTools in
    // place.
    tools.clearLater(QStringLiteral("scoreReader"), oldTools.get());
    tools.clearLater(QStringLiteral("scoreReader"), gone.get());
    gone.reset();
    ASSERT_TRUE(brisola::test::waitUntil([&] { return tools.accessory() == newTools.get(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(tools.accessory(), newTools.get());
    EXPECT_EQ(tools.owner(), QStringLiteral("scoreReader"));

    // Clearing with the view that is still published empties the slot and the owner.
    tools.clearLater(QStringLiteral("scoreReader"), newTools.get());
    EXPECT_TRUE(brisola::test::waitUntil([&] { return tools.owner().isNull(); }));
    EXPECT_EQ(tools.accessory(), nullptr);
}

TEST_F(WorkspaceToolsTest, aPublishWhoseViewsWentAwayBeforeItsTurnIsDropped)
{
    auto title = view();
    tools.publishLater(QStringLiteral("scoreReader"), nullptr, title.get());
    title.reset();
    // The queued publish finds its view destroyed and leaves the slot empty with no announcement;
    // the 20 ms wait gives the queue time to run.
    QTest::qWait(20);
    EXPECT_TRUE(tools.owner().isNull());
    EXPECT_EQ(announcements(), 0);
}

} // namespace
} // namespace brisola
