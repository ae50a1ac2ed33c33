/*
 * Checks the pure rules behind the interface kit without building any view: which art an
 * instrument or chart kind gets, the text of a project card, the brand font's metrics and the
 * symbol drawings. Each test feeds a table or a few fixed inputs to static functions and compares
 * exact results, so a changed rule shows up here as a changed string or number. Only the second
 * font test needs setup: it registers the brand faces before asking Qt what it resolved.
 */
#include "render/FontLoader.h"
#include "ui/BrandFont.h"
#include "ui/InstrumentArt.h"
#include "ui/ProjectCardText.h"
#include "ui/SheetKindChoice.h"
#include "ui/SymbolIcon.h"
#include "ui/SymbolTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QSvgRenderer>

namespace brisola {
namespace {

TEST(InstrumentArt, matchesTheFiveNamesExactlyAndEverythingElseIsMusic)
{
    // Each row pairs an instrument name with the art resource it should get. The last five rows
    // show that matching is exact: a lowercase name, an all-caps name, a leading space and the
    // empty name all fall back to "music".
    const struct {
        const char *name;
        const char *art;
    } cases[] = {
        {"Bass", "bass"},  {"Guitar", "guitar"}, {"Piano", "piano"}, {"Drums", "drums"}, {"Voice", "voice"},
        {"bass", "music"}, {"VOICE", "music"},   {"Other", "music"}, {"", "music"},      {" Bass", "music"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstrumentArt::resource(QString::fromUtf8(c.name)).toStdString(), c.art) << c.name;
}

TEST(SheetKindChoice, offersThreeKindsAndDrawsEachKindItsOwnWay)
{
    EXPECT_EQ(SheetKindChoice::selectable(),
              QStringList({QStringLiteral("Chart"), QStringLiteral("Vocal Chart"),
                           QStringLiteral("Nashville Chart")}));
    // Drums is not offered as a choice, yet the lines below give it its own art and fallback
    // symbol, so drawing covers more kinds than the picker offers.
    EXPECT_FALSE(SheetKindChoice::isSelectable(QStringLiteral("Drums")));

    EXPECT_EQ(SheetKindChoice::symbol(QStringLiteral("Chart")), QStringLiteral("doc.text"));
    EXPECT_EQ(SheetKindChoice::symbol(QStringLiteral("Nashville Chart")), QStringLiteral("number"));
    EXPECT_EQ(SheetKindChoice::art(QStringLiteral("Vocal Chart")), QStringLiteral("voice"));
    EXPECT_EQ(SheetKindChoice::fallbackSymbol(QStringLiteral("Vocal Chart")), QStringLiteral("music.mic"));
    EXPECT_EQ(SheetKindChoice::art(QStringLiteral("Drums")), QStringLiteral("drums"));
    EXPECT_EQ(SheetKindChoice::fallbackSymbol(QStringLiteral("Drums")), QStringLiteral("drum"));
}

TEST(ProjectCardText, countLineAndBadgeFollowTheCount)
{
    // The count line is singular only for exactly one. The badge only tells zero apart from a
    // positive count, so 1 and 12 share "In progress".
    const struct {
        qint64 count;
        const char *countText;
        const char *badge;
    } cases[] = {
        {0, "0 transcriptions", "No transcriptions"},
        {1, "1 transcription", "In progress"},
        {12, "12 transcriptions", "In progress"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProjectCardText::countText(c.count).toStdString(), c.countText);
        EXPECT_EQ(ProjectCardText::badgeText(c.count).toStdString(), c.badge);
    }
}

TEST(BrandFont, onlyTheBoldWeightSelectsTheBoldFace)
{
    // Tracking and line spacing scale with the size: at 12, 12 × −0.075 = −0.9 and 12 × −0.08 =
    // −0.96; at 44 they give −3.3 and −3.52. Only Bold picks Sora-Bold, while DemiBold and even
    // the heavier Black stay on the light face.
    const auto semibold = BrandFont::metrics(12, QFont::DemiBold);
    EXPECT_EQ(semibold.face, QStringLiteral("Sora-Light"));
    EXPECT_DOUBLE_EQ(semibold.tracking, -0.9);
    EXPECT_DOUBLE_EQ(semibold.lineSpacing, -0.96);
    EXPECT_EQ(BrandFont::metrics(10, QFont::Normal).face, QStringLiteral("Sora-Light"));
    EXPECT_EQ(BrandFont::metrics(15, QFont::Black).face, QStringLiteral("Sora-Light"));
    const auto bold = BrandFont::metrics(44, QFont::Bold);
    EXPECT_EQ(bold.face, QStringLiteral("Sora-Bold"));
    EXPECT_DOUBLE_EQ(bold.tracking, -3.3);
    EXPECT_DOUBLE_EQ(bold.lineSpacing, -3.52);
}

TEST(BrandFont, theRegisteredFacesDrawTheBrandTypeAtTheExactSize)
{
    // The faces must be registered first, or QFontInfo would report whatever family the system
    // substitutes.
    FontLoader::registerBrandFonts();
    const QFont bold = BrandFont::font(12.5, QFont::Bold);
    const QFont light = BrandFont::font(10, QFont::Light);
    EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Sora"));
    EXPECT_GE(QFontInfo(bold).weight(), int(QFont::Bold));
    EXPECT_EQ(QFontInfo(light).family(), QStringLiteral("Sora"));
    EXPECT_LE(QFontInfo(light).weight(), int(QFont::Light));
    // QFontInfo gives whole pixels, so 12.5 resolves to 12 or 13, and a tolerance of 0.51 admits
    // either. The letter spacing is 12.5 × −0.075 = −0.9375, given in absolute units rather than
    // as a percentage.
    EXPECT_NEAR(QFontInfo(bold).pixelSize(), 12.5, 0.51);
    EXPECT_DOUBLE_EQ(bold.letterSpacing(), -0.9375);
    EXPECT_EQ(bold.letterSpacingType(), QFont::AbsoluteSpacing);
    // The negative line spacing keeps a size-10 light line below 15.
    EXPECT_LT(BrandFont::lineHeight(10, QFont::Light), 10 * 1.5);
}

TEST(SymbolTable, everyNameDrawsAValidPictureAndUnknownNamesDrawNothing)
{
    const QStringList names = SymbolTable::symbolNames();
    // Every listed name must stay in the table; removing one fails here and names it.
    for (const char *used : {"sidebar.leading",
                             "questionmark",
                             "chevron.down",
                             "checkmark.circle.fill",
                             "circle",
                             "arrow.left",
                             "music.note",
                             "metronome",
                             "metronome.fill",
                             "backward.fill",
                             "forward.fill",
                             "play.fill",
                             "pause.fill",
                             "waveform",
                             "waveform.slash",
                             "doc.text",
                             "number",
                             "music.mic",
                             "drum",
                             "folder",
                             "plus",
                             "square.and.arrow.down",
                             "photo.badge.plus",
                             "arrow.uturn.backward",
                             "slider.horizontal.3",
                             "tuningfork",
                             "arrow.down.doc",
                             "doc.badge.arrow.up",
                             "return",
                             "doc.on.doc",
                             "doc.on.clipboard",
                             "music.note.list",
                             "square.stack.3d.up.fill",
                             "exclamationmark.triangle.fill",
                             "mappin.and.ellipse",
                             "trash",
                             "wand.and.stars"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(used))) << used;
    for (const QString &name : names) {
        // Each drawing is made in a known colour. The components 0x11, 0x22 and 0x33 must appear
        // as "#112233" with no "currentColor" left over, and QSvgRenderer must accept the result.
        const QByteArray svg = SymbolIcon::drawing(name, QColor(0x11, 0x22, 0x33), QFont::Light);
        EXPECT_FALSE(svg.contains("currentColor")) << name.toStdString();
        EXPECT_TRUE(svg.contains("#112233")) << name.toStdString();
        EXPECT_TRUE(QSvgRenderer(svg).isValid()) << name.toStdString();
    }
    // An unknown name gives an empty path and an empty drawing, not a placeholder picture.
    EXPECT_TRUE(SymbolTable::resourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(SymbolIcon::drawing(QStringLiteral("no.such.symbol"), Qt::black, QFont::Normal).isEmpty());
}

TEST(SymbolIcon, weightThinsOrThickensTheStrokes)
{
    // The stroke width grows with the weight, and at Bold the metronome drawing carries a width of
    // 2.5.
    EXPECT_LT(SymbolIcon::strokeWidth(QFont::Light), SymbolIcon::strokeWidth(QFont::Normal));
    EXPECT_LT(SymbolIcon::strokeWidth(QFont::Medium), SymbolIcon::strokeWidth(QFont::Bold));
    EXPECT_TRUE(SymbolIcon::drawing(QStringLiteral("metronome"), Qt::black, QFont::Bold)
                    .contains("stroke-width=\"2.5\""));
}

} // namespace
} // namespace brisola
