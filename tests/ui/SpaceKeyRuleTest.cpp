/*
 * Checks when the space key toggles playback: when no focused item takes text and neither the
 * editing flag passed in nor the process-wide chart-editing flag is set. The fixture shows a real
 * window holding one plain item and one item that accepts input methods.
 */
#include "ui/SpaceKeyRule.h"

#include "render/ChartTextEditing.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace brisola {
namespace {

class TextTaker : public QQuickItem {
public:
    // This flag is its only difference from the plain item, so the test shows the flag alone is
    // enough for the rule to leave space to the field.
    explicit TextTaker(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemAcceptsInputMethod); }
};

class SpaceKeyRuleTest : public ::testing::Test {
protected:
    QQuickWindow window;
    QQuickItem plain{window.contentItem()};
    TextTaker field{window.contentItem()};

    void SetUp() override
    {
        window.resize(100, 100);
        window.show();
        window.requestActivate();
    }
};

TEST_F(SpaceKeyRuleTest, togglesWhenNothingTakesText)
{
    plain.forceActiveFocus();
    EXPECT_TRUE(SpaceKeyRule::togglesPlayback(&window, false));
    // A null window counts as having no focused text input.
    EXPECT_TRUE(SpaceKeyRule::togglesPlayback(nullptr, false));
}

TEST_F(SpaceKeyRuleTest, leavesSpaceToAFocusedTextInput)
{
    field.forceActiveFocus();
    ASSERT_EQ(window.activeFocusItem(), &field);
    EXPECT_FALSE(SpaceKeyRule::togglesPlayback(&window, false));
}

TEST_F(SpaceKeyRuleTest, leavesSpaceToTheChartPageWhileItsFieldIsEdited)
{
    plain.forceActiveFocus();
    EXPECT_FALSE(SpaceKeyRule::togglesPlayback(&window, true));
}

TEST_F(SpaceKeyRuleTest, readsTheChartPagesOwnEditingFlagWithoutBeingHandedIt)
{
    // The chart bridge sets the process-wide flag; nothing hands it to the working area's screen.
    plain.forceActiveFocus();
    ChartTextEditing::setActive(true);
    const bool whileEditing = SpaceKeyRule::togglesPlayback(&window, false);
    // The result is read and the flag cleared before any expectation, so the process-wide state is
    // reset for later tests.
    ChartTextEditing::setActive(false); // a page load ends the editing
    EXPECT_FALSE(whileEditing);
    EXPECT_TRUE(SpaceKeyRule::togglesPlayback(&window, false));
}

} // namespace
} // namespace brisola
