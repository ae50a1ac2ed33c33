// The desktop's save panel over a real window (needs an X display).
#include "TaskOutcome.h"
#include "TestLoop.h"

#include "editor/DesktopFilePanel.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Opens the save panel over a shown window, presses the key, and gives what the panel answered.
std::optional<QUrl> answerSavePanelWith(Qt::Key key)
{
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.requestActivate();
    DesktopFilePanel panel(&engine);

    FilePanel::SaveRequest request{QStringLiteral("Save PDF"),
                                   {QStringLiteral("PDF (*.pdf)")},
                                   QStringLiteral("Blue Bossa Chart.pdf"),
                                   QStringLiteral("pdf")};
    TaskOutcome<std::optional<QUrl>> outcome;
    auto settling = settleInto(panel.chooseSaveFile(request), &outcome);
    // The panel is up once the window's overlay shows it, or the desktop opened a window of its own.
    const QList<QQuickItem *> before = window.contentItem()->parentItem()
                                           ? window.contentItem()->parentItem()->childItems()
                                           : QList<QQuickItem *>();
    EXPECT_TRUE(waitUntil([&] {
        const QQuickItem *root = window.contentItem()->parentItem();
        return QGuiApplication::topLevelWindows().size() > 1 ||
               (root && root->childItems().size() > before.size()) ||
               window.contentItem()->findChildren<QQuickItem *>().size() > 0;
    }));
    QTest::qWait(50);
    QWindow *focused = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : &window;
    QTest::keyClick(focused, key);
    EXPECT_TRUE(waitUntil([&] { return outcome.finished; }));
    EXPECT_FALSE(outcome.error);
    return outcome.value.value_or(std::nullopt);
}

} // namespace

TEST(DesktopFilePanel, escapeCancelsTheSavePanel)
{
    EXPECT_EQ(answerSavePanelWith(Qt::Key_Escape), std::nullopt);
}
