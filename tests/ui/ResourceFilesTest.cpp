/*
 * Checks the two ways the interface reaches files on disk. localImage admits only existing regular
 * local files, and url finds a resource under the configured roots.
 */
#include "ui/ResourceFiles.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace brisola {
namespace {

TEST(ResourceFiles, onlyRegularFilesReachTheImageReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("cover.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a picture");
    file.close();
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // A FIFO exists on disk, but opening it for reading waits for a writer, so it must be turned
    // away like a folder or a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(ResourceFiles::localImage(QUrl::fromLocalFile(picture)), QUrl::fromLocalFile(picture));
    // A file URL and a plain path string both answer with the same file URL. A remote URL and an
    // empty QVariant give an empty URL.
    EXPECT_EQ(ResourceFiles::localImage(picture), QUrl::fromLocalFile(picture)); // a plain path
    EXPECT_TRUE(ResourceFiles::localImage(QUrl::fromLocalFile(pipe)).isEmpty());
    EXPECT_TRUE(ResourceFiles::localImage(QUrl::fromLocalFile(dir.path())).isEmpty());
    EXPECT_TRUE(
        ResourceFiles::localImage(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png")))).isEmpty());
    EXPECT_TRUE(ResourceFiles::localImage(QUrl(QStringLiteral("https://example.com/a.png"))).isEmpty());
    EXPECT_TRUE(ResourceFiles::localImage(QVariant()).isEmpty());
}

TEST(ResourceFiles, looksResourcesUpUnderTheGivenRootsAndNeverAnswersWithAFolder)
{
    QTemporaryDir root;
    // Creates a folder whose name looks like an SVG file, which url must refuse.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("BRAND/folder.svg")));
    QFile art(root.filePath(QStringLiteral("BRAND/voice.svg")));
    ASSERT_TRUE(art.open(QIODevice::WriteOnly));
    art.close();
    ResourceFiles::setLocator(ResourceLocator({root.path()}));

    EXPECT_EQ(ResourceFiles::url(QStringLiteral("BRAND/voice.svg")), QUrl::fromLocalFile(art.fileName()));
    EXPECT_TRUE(ResourceFiles::url(QStringLiteral("BRAND/folder.svg")).isEmpty());
    EXPECT_TRUE(ResourceFiles::url(QStringLiteral("BRAND/drums.svg")).isEmpty());
    // Resets the process-wide locator for later tests; it still runs when an EXPECT above fails,
    // because EXPECT does not return.
    ResourceFiles::setLocator(std::nullopt);
}

} // namespace
} // namespace brisola
