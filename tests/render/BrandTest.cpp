/*
 * Checks how resource paths are found across an app root and a package root, how brand images
 * load, the fixed palette and motion values, and which font files are offered for registration.
 * The ResourceRoots fixture names two subfolders of one temporary folder and builds a locator that
 * searches them in that order; each test writes files there, then asks the locator or Brand for a
 * path or an image. The font tests pass a callback that records each file offered, so the order
 * and the skipping of missing files can be seen without registering anything.
 */
#include "render/Brand.h"
#include "render/FontLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

// Parent folders are created first so nested relative paths such as "BRAND/Sora/..." can be
// written. ASSERT_TRUE in a void helper returns only from the helper, so a failed open stops this
// write but not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ResourceRoots : public ::testing::Test {
protected:
    // The app and package folders are only named here, not created; a test's first writeFile or
    // mkpath creates them.
    QTemporaryDir dir;
    QString app() const { return dir.path() + "/app"; }
    QString package() const { return dir.path() + "/package"; }
    // Root order matters: app is searched before package.
    ResourceLocator locator() const { return ResourceLocator({app(), package()}); }
};

} // namespace

TEST_F(ResourceRoots, candidatesFollowTheFixedOrder)
{
    struct Case {
        const char *label;
        QStringList present; // relative to the temporary folder
        QString expected;    // relative to the temporary folder, empty for none
    };
    // Taken together the cases give the priority app direct, app Resources/, package Resources/,
    // package direct; within app the direct copy wins, within package the Resources/ copy wins.
    const QList<Case> cases = {
        {"app copy over package copy",
         {"app/a.svg", "package/a.svg", "package/Resources/a.svg"},
         "app/a.svg"},
        {"app Resources/ before package",
         {"app/Resources/a.svg", "package/Resources/a.svg"},
         "app/Resources/a.svg"},
        {"app direct before app Resources/", {"app/a.svg", "app/Resources/a.svg"}, "app/a.svg"},
        {"package Resources/ over package direct",
         {"package/a.svg", "package/Resources/a.svg"},
         "package/Resources/a.svg"},
        {"package direct", {"package/a.svg"}, "package/a.svg"},
        {"nothing", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty folder so a file written for an earlier case cannot
        // satisfy a later one.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const QString &file : c.present)
            writeFile(dir.path() + "/" + file, "x");
        const auto found = locator().path("a.svg");
        if (c.expected.isEmpty())
            EXPECT_FALSE(found.has_value());
        else
            EXPECT_EQ(found.value_or("(none)"), QDir::cleanPath(dir.path() + "/" + c.expected));
    }
}

TEST_F(ResourceRoots, aFolderResolvesAndANewFileIsFoundWithoutCaching)
{
    // Only a folder exists, under the package root, so resourceURL must resolve directories as
    // well as files.
    QDir().mkpath(package() + "/BRAND/Sora");
    EXPECT_EQ(Brand::resourceURL("BRAND/Sora", locator()), QUrl::fromLocalFile(package() + "/BRAND/Sora"));
    // The same name is looked up before and after the file appears: a miss must not be remembered.
    EXPECT_FALSE(Brand::resourceURL("BRAND/late.svg", locator()).has_value());
    writeFile(app() + "/BRAND/late.svg", "x");
    EXPECT_TRUE(Brand::resourceURL("BRAND/late.svg", locator()).has_value());
}

TEST_F(ResourceRoots, imageIsNoneForMissingOrNonImageFiles)
{
    writeFile(app() + "/notes.txt", "not a picture");
    writeFile(
        app() + "/dot.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'><rect width='4' height='2'/></svg>");
    // A missing file and a file that is not a picture both give none; the SVG is read at its own 4
    // x 2 size.
    EXPECT_FALSE(Brand::image("missing.png", locator()).has_value());
    EXPECT_FALSE(Brand::image("notes.txt", locator()).has_value());
    const auto svg = Brand::image("dot.svg", locator());
    ASSERT_TRUE(svg.has_value());
    EXPECT_EQ(svg->size(), QSize(4, 2));
}

TEST(Brand, paletteAndMotion)
{
    EXPECT_EQ(Brand::accent(), Brand::signal());
    EXPECT_NEAR(Brand::accent().greenF(), 0.918, 1e-4);
    EXPECT_NEAR(Brand::ink().blueF(), 0.141, 1e-4);
    EXPECT_EQ(Brand::canvas(), QColor(Qt::white));
    EXPECT_EQ(AppMotion::micro().milliseconds(), 90);
    EXPECT_EQ(AppMotion::page().milliseconds(), 340);
    // The curve rises fast and settles: well past the middle at a third of the time.
    EXPECT_GT(AppMotion::curve().valueForProgress(1.0 / 3.0), 0.75);
    EXPECT_NEAR(AppMotion::curve().valueForProgress(1.0), 1.0, 1e-9);
}

TEST(FontLoader, registersFoundFilesInTableOrderAndSkipsMissingOnes)
{
    QTemporaryDir dir;
    // Every table entry gets a file except Leland, so the lookup must skip that one.
    for (const auto &entry : FontLoader::brandFonts) {
        if (QString(entry.name) != "Leland")
            writeFile(dir.path() + "/" + entry.relativePath(), "font");
    }
    QStringList attempts;
    FontLoader::registerBrandFonts(ResourceLocator({dir.path()}), [&](const QString &path) {
        attempts << QDir(dir.path()).relativeFilePath(path);
        // Every file is refused, yet all seven found files are still offered, in the table's
        // order.
        return false; // a refused file changes nothing
    });
    EXPECT_EQ(attempts,
              QStringList({"BRAND/Sora/Sora-VariableFont_wght.ttf", "BRAND/Sora/static/Sora-Light.ttf",
                           "BRAND/Sora/static/Sora-Bold.ttf", "MUSIC_FONTS/edwin/Edwin-Roman.otf",
                           "MUSIC_FONTS/edwin/Edwin-Bold.otf", "MUSIC_FONTS/edwin/Edwin-Italic.otf",
                           "MUSIC_FONTS/gothica1/GothicA1-Bold.ttf"}));

    attempts.clear();
    // With an empty root nothing is found, so the callback is never called.
    QTemporaryDir empty;
    FontLoader::registerBrandFonts(ResourceLocator({empty.path()}), [&](const QString &path) {
        attempts << path;
        return true;
    });
    EXPECT_TRUE(attempts.isEmpty());
}

TEST(FontRegistry, aCorruptFileIsRefusedAndRecordsNothing)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/broken.ttf", "definitely not a font");
    FontRegistry registry;
    // A corrupt file and an absent one are both refused, and neither leaves a name behind.
    EXPECT_FALSE(registry.addFontFile(dir.path() + "/broken.ttf"));
    EXPECT_FALSE(registry.addFontFile(dir.path() + "/absent.ttf"));
    EXPECT_TRUE(registry.postScriptNames().isEmpty());
}
