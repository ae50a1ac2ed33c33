/*
 * Checks how score annotations are measured and drawn: the section box's border, text area and
 * title size as functions of its bounds, and the pixels that the beat cursor, hover, anchor and
 * section box leave on a rasterised page. PageImage paints each mark through drawAnnotation into a
 * grey image with the page's y axis pointing up, and at() maps a page point back to the pixel that
 * holds it, so every pixel check is written in page points. The last test covers
 * PDFPageAnnotations: section marks reach only pages the document has, upper-cased and printed,
 * and removeAll clears one kind on every page.
 */
#include "reader/ScoreAnnotations.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace brisola;

namespace {

// Four pixels a point, so the scans below step by 0.25 points to visit each pixel once.
constexpr double scale = 4;
constexpr double pageWidth = 200;
constexpr double pageHeight = 150;
// Grey 200 on every channel: the colour each blend below is worked out over, and what any pixel no
// mark touched reads back as.
const QColor background(200, 200, 200);

// A 200 x 150 point page at 4 pixels a point, drawn with y up as the page view draws.
class PageImage {
public:
    // 800 by 600 pixels for the 200 by 150 point page.
    PageImage() : image(int(pageWidth * scale), int(pageHeight * scale), QImage::Format_ARGB32)
    {
        image.fill(background);
    }
    template <typename Mark> void draw(const Mark &mark)
    {
        QPainter painter(&image);
        // Scales by 4, negates y and shifts by the image height, so page point (x, y) lands on
        // pixel (4x, 600 - 4y) and page y 0 is the image's bottom edge.
        painter.setTransform(QTransform(scale, 0, 0, -scale, 0, pageHeight * scale));
        drawAnnotation(painter, mark);
    }
    QColor at(double x, double y) const
    {
        // The inverse of the painter's transform, floored to the pixel holding the point: at(100,
        // 70) reads pixel (400, 320).
        return image.pixelColor(int(std::floor(x * scale)), int(std::floor((pageHeight - y) * scale)));
    }
    QImage image;
};

// Expected 8-bit channel of a colour channel given from 0 to 1, painted at opacity alpha over a
// channel of `under`: channelOver(0.918, 0.92, 200) = round(234.09 * 0.92 + 200 * 0.08) =
// round(231.36) = 231.
int channelOver(double value, double alpha, int under)
{
    return int(std::lround(value * 255 * alpha + under * (1 - alpha)));
}

void expectColour(const QColor &actual, int r, int g, int b)
{
    // Each channel may differ by up to 3 from the computed blend, leaving room for the painter's
    // own rounding.
    EXPECT_NEAR(actual.red(), r, 3);
    EXPECT_NEAR(actual.green(), g, 3);
    EXPECT_NEAR(actual.blue(), b, 3);
}

bool isDark(const QColor &c)
{
    // Lightness under 100 counts as ink; the grey background and white fill are far above it.
    return c.lightness() < 100;
}

} // namespace

// The inset grows with the box: 8 points on the small boxes, 16 on the 200 by 100 one. The third
// case shows the text area is not clamped: 20 - 16 gives width 4 and 10 - 16 gives height -6.
TEST(ScoreAnnotations, sectionBoxMeasuresFollowItsSize)
{
    struct Case {
        QRectF bounds;
        double border;
        QRectF textArea;
    };
    const std::vector<Case> cases = {
        {QRectF(0, 0, 56, 24), 1.4, QRectF(8, 8, 40, 8)},
        {QRectF(10, 20, 200, 100), 3.2, QRectF(26, 36, 168, 68)},
        {QRectF(0, 0, 20, 10), 1.4, QRectF(8, 8, 4, -6)},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(sectionBorderWidth(c.bounds), c.border);
        EXPECT_EQ(sectionTextArea(c.bounds), c.textArea);
    }
}

TEST(ScoreAnnotations, titleTakesTheLargestFittingSizeBetween34And8)
{
    // Candidates run from 34 down; when none fits, as with the long title or a 3-point-high area,
    // the result is still 8.
    EXPECT_EQ(sectionFontSize(QStringLiteral("INTRO"), QRectF(8, 8, 40, 8)), 8);
    EXPECT_EQ(sectionFontSize(QStringLiteral("A"), QRectF(16, 16, 168, 68)), 34);
    EXPECT_EQ(
        sectionFontSize(QStringLiteral("A TITLE FAR TOO LONG FOR ANY BOX OF THIS SIZE"), QRectF(8, 8, 40, 8)),
        8);
    EXPECT_EQ(sectionFontSize(QStringLiteral("A"), QRectF(0, 0, 100, 3)), 8); // first candidate below 8
    // Between the bounds: the chosen size fits and the next one up does not, on any device.
    const QRectF area(16, 16, 168, 68);
    // The same device is passed to sectionFontSize and to the fits check below, so both measure
    // with the same metrics.
    const QImage device(10, 10, QImage::Format_ARGB32);
    for (const QString &title : {QStringLiteral("VERSE\nA"), QStringLiteral("PRE-CHORUS AND TAG")}) {
        const double size = sectionFontSize(title, area, &device);
        EXPECT_GT(size, 8);
        EXPECT_LT(size, 34);
        // Word-wraps the title to the area's width with unbounded height, then requires the needed
        // rectangle to fit the area on both axes.
        auto fits = [&](double s) {
            const QFontMetricsF metrics(sectionFont(s, &device), &device);
            const QRectF need = metrics.boundingRect(QRectF(0, 0, area.width(), 1e6),
                                                     Qt::AlignHCenter | Qt::TextWordWrap, title);
            return need.width() <= area.width() && need.height() <= area.height();
        };
        EXPECT_TRUE(fits(size)) << title.toStdString();
        // One point larger must overflow, so the chosen size is the largest that fits.
        EXPECT_FALSE(fits(size + 1)) << title.toStdString();
    }
}

TEST(ScoreAnnotations, cursorFillsItsBarInTheCursorColour)
{
    PageImage page;
    // A bar 1.25 points wide centred on x = 100 (99.375 + 0.625), from y 20 to y 120.
    page.draw(PDFBeatCursorAnnotation{newUuid(), QRectF(99.375, 20, 1.25, 100)});
    // The centre of the bar: the cursor colour's channels 0.004, 0.918 and 0.988 at 92% opacity
    // over the grey.
    expectColour(page.at(100, 70), channelOver(0.004, 0.92, 200), channelOver(0.918, 0.92, 200),
                 channelOver(0.988, 0.92, 200));
    // Two points right of the bar and one point above its top stay untouched.
    EXPECT_EQ(page.at(102, 70), background);
    EXPECT_EQ(page.at(100, 121), background);
}

TEST(ScoreAnnotations, sectionBoxIsWhiteWithItsBorderInsideAndAnUprightCentredTitle)
{
    PageImage page;
    const QRectF bounds(20, 30, 160, 100);
    // The border width for these bounds is taken as 3.2 points.
    page.draw(SectionPDFAnnotation{newUuid(), QStringLiteral("T"), bounds, QStringLiteral("T")});
    const double border = 3.2;
    // Border just inside every edge, background just outside, white fill within.
    EXPECT_TRUE(isDark(page.at(20 + border / 2, 80)));
    EXPECT_TRUE(isDark(page.at(180 - border / 2, 80)));
    EXPECT_TRUE(isDark(page.at(100, 30 + border / 2)));
    EXPECT_TRUE(isDark(page.at(100, 130 - border / 2)));
    // A fifth of a point outside the left and top edges is still background: nothing is painted
    // past the bounds.
    EXPECT_EQ(page.at(19.8, 80), background);
    EXPECT_EQ(page.at(100, 130.2), background);
    EXPECT_EQ(page.at(20 + border + 1, 80), QColor(Qt::white));

    // The title's ink: centred on the box, and a "T" has its bar at the top (not mirrored).
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    // The box of every dark sample within the border's inner area (x 30 to 170, y 40 to 120),
    // which keeps the border itself out.
    for (double x = 30; x < 170; x += 0.25)
        for (double y = 40; y < 120; y += 0.25)
            if (isDark(page.at(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_LT(minX, maxX);
    EXPECT_NEAR((minX + maxX) / 2, 100, 2);
    EXPECT_NEAR((minY + maxY) / 2, 80, 6);
    EXPECT_GT(maxY - minY, 15); // drawn large: 34 points
    // Counts dark samples along one row of the title's ink box.
    auto inkAcross = [&](double y) {
        int count = 0;
        for (double x = minX; x <= maxX; x += 0.25)
            count += isDark(page.at(x, y)) ? 1 : 0;
        return count;
    };
    // With y up, maxY - 1 runs through the T's bar and minY + 1 through its stem; a title drawn
    // mirrored would swap them and fail.
    EXPECT_GT(inkAcross(maxY - 1), 3 * inkAcross(minY + 1));
}

TEST(ScoreAnnotations, hoverTintsTheBeatBoxAndAnchorIsDashed)
{
    PageImage page;
    page.draw(PDFBeatHoverAnnotation{newUuid(), QRectF(50, 10, 30, 60)});
    const QColor inside = page.at(65, 40);
    // The tint is the same colour as the cursor, at 10% opacity over the grey.
    expectColour(inside, channelOver(0.004, 0.10, 200), channelOver(0.918, 0.10, 200),
                 channelOver(0.988, 0.10, 200));
    // Just inside the left edge the rim differs from the tinted interior, and half a point outside
    // is background.
    EXPECT_NE(page.at(50.6, 40), inside); // the rim
    EXPECT_EQ(page.at(49.5, 40), background);

    // A dashed line along y = 130; sampling starts and stops 2 points in from its ends.
    page.draw(PDFBeatAnchorAnnotation::between({10, 130}, {190, 130}));
    int inked = 0, bare = 0;
    for (double x = 12; x < 188; x += 0.25)
        (page.at(x, 130) == background ? bare : inked) += 1;
    // 1.6 on, 2.4 off.
    EXPECT_NEAR(double(inked) / (inked + bare), 0.4, 0.08);
    // The bounds pad the segment by 2 on every side: x 10 to 190 becomes 8 to 192, y 120 to 130
    // becomes 118 to 132.
    EXPECT_EQ(PDFBeatAnchorAnnotation::between({10, 130}, {190, 120}).bounds, QRectF(8, 118, 184, 14));
}

TEST(ScoreAnnotations, sectionMarksGoOnlyToPagesTheDocumentHasUpperCasedAndPrinted)
{
    PDFPageAnnotations document(3);
    const ScoreSection onFirst{newUuid(), QStringLiteral("Verse\nb"), 0, QRectF(1, 2, 56, 24)};
    const ScoreSection onThird{newUuid(), QStringLiteral("coda"), 2, QRectF(3, 4, 56, 24)};
    const ScoreSection pastTheEnd{newUuid(), QStringLiteral("x"), 3, QRectF()};
    const ScoreSection negative{newUuid(), QStringLiteral("y"), -1, QRectF()};
    // A cursor added first holds index 0, so the section mark appended later on page 0 is at index
    // 1.
    document.add(0, PDFBeatCursorAnnotation{newUuid(), QRectF(0, 0, 1, 1)});
    // pastTheEnd (page 3) and negative (page -1) are dropped; the other two go to pages 0 and 2.
    addSectionAnnotations({onFirst, pastTheEnd, onThird, negative}, document);

    ASSERT_EQ(document.annotations(0).size(), 2u);
    EXPECT_TRUE(document.annotations(1).empty());
    ASSERT_EQ(document.annotations(2).size(), 1u);
    const auto &first = std::get<SectionPDFAnnotation>(document.annotations(0)[1]);
    EXPECT_EQ(first.sectionID, onFirst.id);
    // Upper-cased with the line break kept, and contents carries the same text.
    EXPECT_EQ(first.title, QStringLiteral("VERSE\nB"));
    EXPECT_EQ(first.contents, first.title);
    EXPECT_EQ(first.bounds, onFirst.bounds);
    EXPECT_TRUE(first.printed);
    // Only section marks are printed; the cursor, hover and anchor default to not printed.
    EXPECT_FALSE(std::get<PDFBeatCursorAnnotation>(document.annotations(0)[0]).printed);
    EXPECT_FALSE(PDFBeatHoverAnnotation{}.printed);
    EXPECT_FALSE(PDFBeatAnchorAnnotation{}.printed);

    // Removes section marks from every page and leaves the cursor on page 0.
    document.removeAll<SectionPDFAnnotation>();
    EXPECT_EQ(document.annotations(0).size(), 1u);
    EXPECT_TRUE(document.annotations(2).empty());
    // A page index past the document's three reads as an empty list.
    EXPECT_TRUE(document.annotations(7).empty());
}
