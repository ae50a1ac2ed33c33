#include "render/ChartA4.h"
#include "render/ChartA4Layout.h"
#include "render/FontLoader.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace brisola;

// With the fonts that ship in resources/: the PostScript names the layout asks for resolve.
TEST(FontSmoke, brandFontsResolveByPostScriptName)
{
    const ResourceLocator shipped = ResourceLocator::standard();
    FontRegistry registry;
    EXPECT_NE(ChartA4::sora(10, true, registry).family(), "Sora"); // before registration: the system font
    EXPECT_EQ(ChartA4::sora(10, true, registry).weight(), QFont::Bold);
    EXPECT_EQ(ChartA4::sora(10, false, registry).weight(), QFont::Light);

    int registered = 0;
    FontLoader::registerBrandFonts(shipped, [&](const QString &path) {
        const bool ok = registry.addFontFile(path);
        registered += ok ? 1 : 0;
        return ok;
    });
    EXPECT_EQ(registered, 8);
    for (const char *name : {"Sora-Bold", "Sora-SemiBold", "Sora-Light", "Sora-Regular", "Leland",
                             "Edwin-Roman", "GothicA1-Bold"})
        EXPECT_TRUE(registry.face(name).has_value()) << name;
    EXPECT_EQ(registry.face("Sora-SemiBold")->weight, 600);
    EXPECT_EQ(registry.face("Edwin-Italic")->italic, true);

    const QFont bold = ChartA4::sora(10, true, registry);
    EXPECT_EQ(bold.family(), "Sora");
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), "Sora"); // Qt really draws with it
    const QFont chord = ChartA4::chordFont(10, registry);
    EXPECT_EQ(chord.family(), "Sora");
    EXPECT_EQ(chord.weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(chord).styleName(), "Bold"); // the static face the page prints, not Regular
    const QFont light = ChartA4::sora(10, false, registry);
    EXPECT_EQ(light.weight(), QFont::Light);
    EXPECT_EQ(QFontInfo(light).family(), "Sora");
    EXPECT_EQ(QFontInfo(*registry.font("Leland", 20)).family(), "Leland");

    // Chord widths are plausible for a 10 point bold face, and wider symbols are wider.
    const double c = ChartA4::textWidth(chord, "C");
    const double wide = ChartA4::textWidth(chord, "Bbmaj7#11");
    EXPECT_GT(c, 4.0);
    EXPECT_LT(c, 10.0);
    EXPECT_GT(wide, 5 * c);
}

TEST(FontSmoke, shippedLogoLoads)
{
    const auto logo = ChartA4::loadLogo(ResourceLocator::standard());
    ASSERT_TRUE(logo.has_value());
    EXPECT_NEAR(double(logo->width()) / logo->height(), 3.7624244, 0.01);
    EXPECT_FALSE(ChartA4::loadLogo(ResourceLocator({QStringLiteral("/nonexistent")})).has_value());
}
