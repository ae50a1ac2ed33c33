#include "stems/StemsTimelineShape.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace brisola;

// A lane 16,000 points wide, scrolled to its end, still draws its bars there.
TEST(StemsLaneGrab, WideLaneDrawsAtItsFarEnd)
{
    QQuickWindow view;
    view.setColor(Qt::white);
    QQuickItem *root = view.contentItem();
    view.resize(400, 76);
    auto *shape = new StemsTimelineShape(root);
    shape->setWidth(16000);
    shape->setHeight(76);
    shape->setX(-15600);
    shape->setColor(Qt::red);
    shape->setVisibleX(15600);
    shape->setVisibleWidth(400);
    std::vector<float> peaks(8000, 0.2f);
    for (std::size_t i = 7800; i < peaks.size(); ++i)
        peaks[i] = 1.0f;
    shape->setPeakValues(std::move(peaks));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shape->drawnCount() > 0; }));
    // Only the visible window is built: 400 points hold about 200 bars.
    EXPECT_LE(shape->drawnCount(), 202);

    const QImage image = view.grabWindow();
    int red = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor top = image.pixelColor(x, 2);
        if (top.red() > 200 && top.green() < 80)
            ++red;
    }
    // The loud tail fills the height across the window, bar after bar.
    EXPECT_GT(red, image.width() / 3);
}
