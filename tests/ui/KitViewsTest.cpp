// The art views against a resource folder the test controls: fallbacks when the art is missing,
// the art when it is there, and what they tell accessibility.
#include "TestLoop.h"
#include "ui/ResourceFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Registers the plugin of the statically linked Brisola.Ui module, so the in-memory QML below can
// import it.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

namespace brisola {
namespace {

// Each test gets its own temporary resource root and QML engine. Members are destroyed in reverse
// order, so the engine goes before the folder.
class KitViewsTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QQmlEngine engine;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Points the process-wide resource lookup at the empty root, so art exists only when a
        // test writes it with addArt.
        ResourceFiles::setLocator(ResourceLocator({root.path()}));
    }
    // Restores the default lookup, so later tests in the same process do not search a deleted
    // folder.
    void TearDown() override { ResourceFiles::setLocator(std::nullopt); }

    void addArt(const QString &name)
    {
        // mkpath also succeeds when BRAND already exists, so one test can add several pieces of
        // art.
        QDir(root.path()).mkpath(QStringLiteral("BRAND"));
        QFile file(root.filePath(QStringLiteral("BRAND/") + name + QStringLiteral(".svg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A minimal well-formed SVG. Its content is never checked; only the existence of a file
        // with that name matters.
        file.write(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)");
    }

    std::unique_ptr<QQuickItem> make(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        // Every snippet gets both imports as a prefix, so a test writes only the element itself.
        component.setData("import QtQuick\nimport Brisola.Ui\n" + qml,
                          QUrl(QStringLiteral("memory:/test.qml")));
        // setData can leave the component loading while its imports resolve, and calling create()
        // before loading ends would fail.
        EXPECT_TRUE(test::waitUntil([&] { return !component.isLoading(); }));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        // On failure this returns a null pointer, which the calling test's ASSERT_TRUE stops on;
        // the component's error string has already been reported above.
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
    }

    static QQuickItem *child(QQuickItem *item, const char *name)
    {
        // findChild searches all descendants by objectName, so these object names must stay set in
        // the QML; a missing one gives null.
        return item->findChild<QQuickItem *>(name);
    }
};

TEST_F(KitViewsTest, everyComponentOfTheKitLoads)
{
    // Creating each type with an empty body catches QML errors and required properties left unset,
    // since create() then returns null.
    for (const char *type : {"ArtworkView",
                             "BetaBadge",
                             "BrandLogoView",
                             "BrizButton",
                             "BrizText",
                             "Chip",
                             "EmptyStateView",
                             "GoogleLogoView",
                             "IconButton",
                             "InstrumentIcon",
                             "PageHeader",
                             "PlainButton",
                             "PlayerBar",
                             "PlayerBarPill",
                             "PlayerDock",
                             "PrimaryButton",
                             "ProjectCard",
                             "ProjectCoverUploader",
                             "ProjectEmptyState",
                             "SecondaryButton",
                             "SectionHeader",
                             "SegmentedOutputControl",
                             "SheetKindIcon",
                             "SpacePlayPause",
                             "StatusBadge",
                             "SVGIcon",
                             "SymbolIcon",
                             "TopBarMenu",
                             "TopBarToolButton",
                             "TranscriptionEmptyState",
                             "TranscriptionTitleBar",
                             "WorkspaceTopBar",
                             "LoopingVideoView"})
        EXPECT_TRUE(make(QByteArray(type) + " {}")) << type;
}

TEST_F(KitViewsTest, logoWithoutArtShowsTheLabelAndStaysOneElementNamedBrisola)
{
    // With no art in the root, showsArt is false and the text fallback shows. The extra property
    // reads Accessible.name inside QML so the test can see what is spoken, and on a dark
    // background the fallback's tint is white.
    auto logo =
        make("BrandLogoView { width: 200; height: 60; contrast: BrandLogoView.Contrast.OnDark; compact: true;"
             " readonly property string a11y: Accessible.name }");
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->property("showsArt").toBool());
    EXPECT_TRUE(child(logo.get(), "logoFallback")->isVisible());
    EXPECT_EQ(logo->property("a11y").toString(), QStringLiteral("Brisola"));
    EXPECT_EQ(child(logo.get(), "logoFallback")->property("tint").value<QColor>(), QColor(Qt::white));
}

TEST_F(KitViewsTest, logoPicksItsArtByContrastAndSize)
{
    // With the dark-background art present, the art item fills the full width of 376 and keeps the
    // expected width-to-height ratio to within a thousandth.
    addArt(QStringLiteral("brisola-full-dark-transparent"));
    auto logo = make("BrandLogoView { width: 376; height: 200; contrast: BrandLogoView.Contrast.OnDark }");
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->property("showsArt").toBool());
    QQuickItem *art = child(logo.get(), "logoArt");
    EXPECT_NEAR(art->width() / art->height(), 3.7624244, 1e-3);
    EXPECT_DOUBLE_EQ(art->width(), 376);
}

TEST_F(KitViewsTest, kindIconOfAVocalChartFallsBackToTheMicrophoneAtEightTenths)
{
    // The fallback symbol takes eight tenths of the size, 20 × 0.8 = 16, while the icon itself
    // still reports 20 as its implicit width.
    auto icon = make("SheetKindIcon { kind: 'Vocal Chart'; size: 20 }");
    ASSERT_TRUE(icon);
    QQuickItem *fallback = child(icon.get(), "fallback");
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_EQ(fallback->property("name").toString(), QStringLiteral("music.mic"));
    EXPECT_DOUBLE_EQ(fallback->property("size").toDouble(), 16);
    EXPECT_DOUBLE_EQ(icon->implicitWidth(), 20);
}

TEST_F(KitViewsTest, instrumentIconMatchesCaseAndSpeaksTheName)
{
    addArt(QStringLiteral("voice"));
    // The lowercase name finds no instrument art and resolves to "music". The accessible name
    // still repeats the name as given, and the icon stays visible to accessibility.
    auto bass =
        make("InstrumentIcon { name: 'bass'; size: 24; readonly property bool hidden: Accessible.ignored;"
             " readonly property string a11y: Accessible.name }");
    ASSERT_TRUE(bass);
    EXPECT_EQ(bass->property("resource").toString(), QStringLiteral("music"));
    EXPECT_EQ(bass->property("a11y").toString(), QStringLiteral("bass"));
    EXPECT_FALSE(bass->property("hidden").toBool());
    EXPECT_EQ(child(bass.get(), "fallback")->property("name").toString(), QStringLiteral("music.note"));

    // "Voice", whose art was just written, resolves to a local file URL ending in BRAND/voice.svg
    // under the test root.
    auto voice = make("InstrumentIcon { name: 'Voice'; size: 24 }");
    EXPECT_TRUE(voice->property("showsArt").toBool());
    EXPECT_TRUE(voice->property("art").toUrl().toLocalFile().endsWith(QStringLiteral("BRAND/voice.svg")));
}

// An icon without a resource (a chart kind drawn by a symbol, an icon not yet given one) asks for
// no art file, even when a file named "BRAND/.svg" exists.
TEST_F(KitViewsTest, anIconWithoutAResourceAsksForNoArt)
{
    addArt(QString());
    auto bare = make("SVGIcon { size: 24 }");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->property("art").toUrl().isEmpty());
    EXPECT_FALSE(bare->property("showsArt").toBool());
    auto kind = make("SheetKindIcon { kind: 'Chart'; size: 20 }");
    ASSERT_TRUE(kind);
    QQuickItem *art = nullptr; // its SVGIcon, the one child with a resource
    // property() returns an invalid QVariant on items that declare no such property, so only
    // children that declare resource are kept.
    for (QQuickItem *item : kind->findChildren<QQuickItem *>())
        if (item->property("resource").isValid())
            art = item;
    ASSERT_TRUE(art);
    EXPECT_TRUE(art->property("art").toUrl().isEmpty());
}

TEST_F(KitViewsTest, anIconWithAnEmptyLabelIsHiddenFromAccessibility)
{
    // An empty label hides the icon from accessibility even though a resource and a fallback are
    // set.
    auto icon = make("SVGIcon { resource: 'piano'; size: 24; label: ''; fallbackSystemImage: 'music.note';"
                     " readonly property bool hidden: Accessible.ignored }");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->property("hidden").toBool());
}

} // namespace
} // namespace brisola
