/*
 * Tests the dock and application icon helpers. standardDockIcon places any image on a transparent
 * 1024 by 1024 canvas, scaled so its longer side is 839.68 pixels and centred; opaqueBox measures
 * where the art landed. applicationIcon asks its loader for AppIcon.png first and returns that
 * image unchanged. Otherwise it asks for BRAND/icono.png and passes the result through
 * standardDockIcon, and it gives no icon when both are absent or null.
 */
#include "app/AppDelegate.h"

#include <QColor>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

// The box of pixels that are at least half opaque.
QRect opaqueBox(const QImage &image)
{
    // A default QRect is null, and uniting a null rect with another yields the other, so the box
    // grows pixel by pixel. An image with no qualifying pixel returns a null rect.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The threshold of 128 counts a partly covered edge pixel only when it is at least
            // half opaque.
            if (qAlpha(image.pixel(x, y)) >= 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The image is fully opaque, so every pixel it covers after scaling can pass the alpha threshold.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(AppDelegate, standardDockIconFitsAndCentresTheBrandIcon)
{
    // Example for 512 by 256: a ratio of 2 gives 839.68 by 419.84. The left edge is (1024 -
    // 839.68) / 2 = 92.16, so 92, and the right edge is 92.16 + 839.68 = 931.84, so pixel 931. The
    // top edge is (1024 - 419.84) / 2 = 302.08, so 302, and the bottom is 721.92, so 721. The tall
    // case mirrors this, and the square uses 92 to 931 both ways.
    const struct {
        int width, height;
        QRect box; // left, top, right, bottom edges as drawn (839.68 fitted, centred)
    } cases[] = {
        {512, 256, QRect(QPoint(92, 302), QPoint(931, 721))},
        {256, 512, QRect(QPoint(302, 92), QPoint(721, 931))},
        {300, 300, QRect(QPoint(92, 92), QPoint(931, 931))},
    };
    for (const auto &c : cases) {
        const QImage icon = AppDelegate::standardDockIcon(filled(c.width, c.height));
        EXPECT_EQ(icon.size(), QSize(1024, 1024));
        // The corner lies outside the art in every case, so it shows that the canvas itself is
        // transparent.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        const QRect box = opaqueBox(icon);
        // A tolerance of one pixel absorbs rounding at the scaled edges, and the streamed size
        // names the failing case.
        EXPECT_NEAR(box.left(), c.box.left(), 1) << c.width << "x" << c.height;
        EXPECT_NEAR(box.top(), c.box.top(), 1) << c.width << "x" << c.height;
        EXPECT_NEAR(box.right(), c.box.right(), 1) << c.width << "x" << c.height;
        EXPECT_NEAR(box.bottom(), c.box.bottom(), 1) << c.width << "x" << c.height;
    }
}

TEST(AppDelegate, aFlatImageCountsItsHeightAsOne)
{
    // 400 x 1: the ratio is 400, so the drawn height is 839.68 / 400, about 2 pixels, centred.
    const QRect box = opaqueBox(AppDelegate::standardDockIcon(filled(400, 1)));
    // Example: 839.68 / 400 is about 2.1 pixels tall, centred on (1024 - 1) / 2 = 511.5, hence the
    // 1.5 tolerance on the centre and at most 3 rows.
    EXPECT_NEAR(box.left(), 92, 1);
    EXPECT_NEAR(box.right(), 931, 1);
    EXPECT_NEAR(box.center().y(), 511, 1.5);
    EXPECT_LE(box.height(), 3);
}

TEST(AppDelegate, applicationIconPrefersTheOwnIconAndFallsBackToTheBrandArt)
{
    QStringList asked;
    // Each call builds a loader that records every name it is asked for. It returns `own` for
    // "AppIcon.png" and `brand` for anything else, capturing the images by value and the record by
    // reference.
    const auto loader = [&](std::optional<QImage> own, std::optional<QImage> brand) {
        return [&asked, own, brand](const QString &name) -> std::optional<QImage> {
            asked << name;
            return name == "AppIcon.png" ? own : brand;
        };
    };

    // When the own icon is present, it is returned at its own 64 by 64 size, not refitted, and the
    // brand art is never requested.
    const std::optional<QImage> own = AppDelegate::applicationIcon(loader(filled(64, 64), filled(8, 8)));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), QSize(64, 64)); // unchanged
    EXPECT_EQ(asked, QStringList{"AppIcon.png"});

    asked.clear();
    // When the own icon is absent, the brand art is requested second and comes back fitted to the
    // 1024 square.
    const std::optional<QImage> made = AppDelegate::applicationIcon(loader(std::nullopt, filled(512, 256)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), QSize(1024, 1024));
    EXPECT_EQ(asked, (QStringList{"AppIcon.png", "BRAND/icono.png"}));

    // Both absent and both null QImages give no icon, so a null image counts as missing.
    EXPECT_FALSE(AppDelegate::applicationIcon(loader(std::nullopt, std::nullopt)));
    EXPECT_FALSE(AppDelegate::applicationIcon(loader(QImage(), QImage())));
}
