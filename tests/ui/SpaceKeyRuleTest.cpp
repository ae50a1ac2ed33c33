#include "ui/SpaceKeyRule.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace brisola {
namespace {

class TextTaker : public QQuickItem {
public:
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

} // namespace
} // namespace brisola
