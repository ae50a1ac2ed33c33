/*
 * Tests DialogFolders, which picks the folder a file dialog opens in for each FileKind and keeps
 * the last folder used for each kind in a settings file. FolderHome builds a temporary home with
 * XDG user folders. The tests check each kind's start folder, the fallback to home, and memory
 * across instances.
 */
#include "core/DialogFolders.h"

#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// A home whose user folders are named in user-dirs.dirs, and a settings file beside them.
struct FolderHome {
    TestHome home;
    QString settings = QDir(home.path()).filePath(QStringLiteral("dialogs.ini"));

    // Makes a folder under the test home, with any parents, and returns its full path.
    QString make(const QString &relative) const
    {
        const QString path = QDir(home.path()).filePath(relative);
        QDir().mkpath(path);
        return path;
    }
    // Writes user-dirs.dirs into the home's config folder, the file XDG user folder names are read
    // from.
    void nameUserFolders(const QByteArray &lines) const
    {
        QDir().mkpath(home.configHome());
        QFile file(QDir(home.configHome()).filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
};

} // namespace

TEST(DialogFolders, eachKindStartsInItsUserFolderElseTheHomeNeverTheWorkingFolder)
{
    FolderHome place;
    const QString music = place.make(QStringLiteral("Tunes"));
    const QString pictures = place.make(QStringLiteral("Photos"));
    const QString documents = place.make(QStringLiteral("Papers"));
    place.nameUserFolders("XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_PICTURES_DIR=\"$HOME/Photos\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const QString working = QDir::currentPath();
    // The working folder is moved to a real folder, so a fallback to it would show; it is put back
    // at the end.
    QDir::setCurrent(place.make(QStringLiteral("checkout")));
    DialogFolders folders(place.settings);

    // Export shares the documents folder with PDF.
    const struct {
        FileKind kind;
        QString start;
    } cases[] = {
        {FileKind::Audio, music},
        {FileKind::Cover, pictures},
        {FileKind::PDF, documents},
        {FileKind::Export, documents},
    };
    for (const auto &row : cases)
        EXPECT_EQ(folders.startFolder(row.kind), row.start) << int(row.kind);

    // A user folder that does not exist (a bare machine) leaves the home folder.
    QDir(music).removeRecursively();
    // With its music folder gone, Audio falls back to the home folder, not another user folder and
    // not the working folder.
    EXPECT_EQ(folders.startFolder(FileKind::Audio), QDir::homePath());
    EXPECT_EQ(QDir::homePath(), place.home.path());
    QDir::setCurrent(working);
}

TEST(DialogFolders, theLastFolderOfEachKindIsRememberedAcrossRuns)
{
    FolderHome place;
    const QString documents = place.make(QStringLiteral("Documents"));
    const QString gigs = place.make(QStringLiteral("Gigs"));
    const QString covers = place.make(QStringLiteral("Covers"));
    {
        // This instance ends with the scope, so the next one has only what reached the settings
        // file.
        DialogFolders run(place.settings);
        // Remembering a file keeps the folder that holds it.
        run.rememberFile(FileKind::Audio, QDir(gigs).filePath(QStringLiteral("Blue Bossa.mp3")));
        run.rememberFolder(FileKind::Export, covers);
        run.rememberFolder(FileKind::PDF, QStringLiteral("relative/folder")); // never kept
    }
    DialogFolders next(place.settings);
    EXPECT_EQ(next.startFolder(FileKind::Audio), gigs);
    EXPECT_EQ(next.startFolder(FileKind::Export), covers);
    // The relative folder was not kept and Export's choice does not carry over, so PDF still
    // starts in Documents.
    EXPECT_EQ(next.startFolder(FileKind::PDF), documents) << "each kind keeps its own folder";

    // A remembered folder that went away falls back to the user folder.
    QDir(gigs).removeRecursively();
    // With Gigs gone and no music folder named, Audio starts in the home.
    EXPECT_EQ(next.startFolder(FileKind::Audio), QDir::homePath());
}
