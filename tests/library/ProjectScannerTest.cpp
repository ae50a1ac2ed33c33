/*
 * Checks ProjectScanner, which creates and walks a library root, treats each subfolder as a
 * possible transcription, chooses which file fills each role, and reads title, kind label, tempo,
 * key and dates into a BrizProject. Tests build folders in a fresh TestHome and then call project
 * on one folder or scan on the whole root. The date test replaces the scanner's clock and
 * dateReader members, so creation and modification times are set without touching the file system.
 * Also checks LibraryFiles::extension and removingExtension.
 */
#include "library/ProjectScanner.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;

namespace {

QString rootOf(const TestHome &home)
{
    // The Library folder is not made here; the scanner or makeFolder creates it.
    return QDir(home.path()).filePath(QStringLiteral("Library"));
}

std::optional<QString> fileName(const std::optional<QUrl> &url)
{
    // Reduces a URL to its last path part so that cases compare file names rather than temporary
    // paths; a missing URL stays nullopt.
    return url ? std::optional(QFileInfo(url->toLocalFile()).fileName()) : std::nullopt;
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

} // namespace

TEST(ProjectScanner, createsAMissingRootAndFindsNothing)
{
    const TestHome home;
    // Two missing parent folders must be created along with the root.
    const QString root = QDir(home.path()).filePath(QStringLiteral("a/b/Library"));
    const ProjectScanner scanner{root};
    EXPECT_TRUE(scanner.scan().empty());
    EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST(ProjectScanner, aRootThatCannotBeCreatedIsAnError)
{
    const TestHome home;
    const QString blocker = QDir(home.path()).filePath(QStringLiteral("file"));
    writeFile(blocker, "x");
    // The root's parent is a plain file, so the root cannot be made and scan must throw rather
    // than return an empty list.
    const ProjectScanner scanner{blocker + QStringLiteral("/Library")};
    try {
        scanner.scan();
        FAIL() << "no error";
    } catch (const LibraryError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("could not be created"))) << error.what();
    }
}

TEST(ProjectScanner, standardRootIsUnderTheUserDataFolder)
{
    const TestHome home;
    // The expected value is built from the test home's data folder, so standardRoot must follow
    // the data home that TestHome sets.
    EXPECT_EQ(ProjectScanner::standardRoot(),
              QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library")));
}

// Which files of a folder take which role, and what makes a folder a transcription.
TEST(ProjectScanner, folderContentsDecideRolesAndTitle)
{
    struct Case {
        const char *folder;
        QStringList entries;
        bool isTranscription;
        QString title;
        std::optional<QString> pdf;
        std::optional<QString> mscx;
        std::optional<QString> chords;
    };
    const std::optional<QString> none;
    // audio-and-cover holds audio, cover, kind file, sections file and a subfolder, yet is no
    // transcription. A Metro file makes one, with a title taken from the folder name. An edited
    // PDF and a .brisola- PDF fill no PDF role when alone, and role suffixes and extensions match
    // in any case. A .brizchart file alone makes a transcription that fills none of the three
    // checked roles. In title-order the title "a" comes from a.musicxml, while b.mscx fills the
    // mscx role.
    const Case cases[] = {
        {"audio-and-cover",
         {"song.mp3", "cover.png", ".brisola-kind", "sections.json", "Stems/"},
         false,
         {},
         none,
         none,
         none},
        {"03 - Take Five.live",
         {"song.mp3", "cover.png", "song Metro.json"},
         true,
         "Take Five",
         none,
         none,
         none},
        {"only-unbranded", {"a Unbranded.pdf"}, true, "a", "a Unbranded.pdf", none, none},
        {"excluded-pdfs",
         {".brisola-x.pdf", "chart.edited.pdf", "x Chords.txt"},
         true,
         "x Chords",
         none,
         none,
         "x Chords.txt"},
        {"edited-score-alone", {"chart.edited.mscx"}, true, "chart.edited", none, "chart.edited.mscx", none},
        {"upper-case", {"SONG.PDF", "Song CHORDS.TXT"}, true, "SONG", "SONG.PDF", none, "Song CHORDS.TXT"},
        {"lower-case-unbranded",
         {"song unbranded.pdf"},
         true,
         "song unbranded",
         "song unbranded.pdf",
         none,
         none},
        // A name whose only dot leads has no extension: ".pdf" is a hidden file, not a PDF.
        {"hidden-dot-name", {".pdf", ".mscx"}, false, {}, none, none, none},
        {"folder-named-like-a-pdf", {"x.pdf/"}, true, "x", "x.pdf", none, none},
        {"chart-document", {"chart.brizchart", "chart.brizchart.bak"}, true, "chart", none, none, none},
        {"title-order",
         {"b.mscx", "a.musicxml", "Brisola AI - Wonderwall Branded Chords.txt"},
         true,
         "a",
         none,
         "b.mscx",
         "Brisola AI - Wonderwall Branded Chords.txt"},
    };
    for (const Case &c : cases) {
        const TestHome home;
        const QString folder = makeFolder(rootOf(home), QString::fromUtf8(c.folder), c.entries);
        const ProjectScanner scanner{rootOf(home)};
        const std::optional<BrizProject> record = scanner.project(folder);
        // The trace is set after project is called but before the first assertion, so every
        // failure in this row is labelled.
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(record.has_value(), c.isTranscription);
        if (!record)
            continue;
        EXPECT_EQ(record->title, c.title);
        EXPECT_EQ(fileName(record->pdfURL), c.pdf);
        EXPECT_EQ(fileName(record->mscxURL), c.mscx);
        EXPECT_EQ(fileName(record->chordsURL), c.chords);
        // scan must find this folder and nothing else in the root.
        EXPECT_EQ(scanner.scan().size(), 1u);
    }
}

// Listing order is the file system's; each preference must hold whichever file is listed first.
TEST(ProjectScanner, preferencesHoldInEitherCreationOrder)
{
    struct Case {
        QString first;
        QString second;
        QString wantedPdf;
        QString wantedMscx;
    };
    // An unbranded PDF loses to a plain one, an edited score loses to an unedited one, and an
    // edited PDF loses to any other PDF.
    const Case cases[] = {
        {"a.pdf", "a Unbranded.pdf", "a.pdf", {}},
        {"song.mscx", "chart.edited.mscx", {}, "song.mscx"},
        {"chart.edited.pdf", "b.pdf", "b.pdf", {}},
    };
    for (const Case &c : cases) {
        // Each pair is created in both orders; a preference that only held for one listing order
        // would fail on the other.
        for (const bool reversed : {false, true}) {
            const TestHome home;
            const QString folder =
                makeFolder(rootOf(home), QStringLiteral("song"),
                           reversed ? QStringList{c.second, c.first} : QStringList{c.first, c.second});
            const std::optional<BrizProject> record = ProjectScanner{rootOf(home)}.project(folder);
            ASSERT_TRUE(record);
            if (!c.wantedPdf.isEmpty()) {
                EXPECT_EQ(fileName(record->pdfURL), c.wantedPdf) << reversed;
            }
            if (!c.wantedMscx.isEmpty()) {
                EXPECT_EQ(fileName(record->mscxURL), c.wantedMscx) << reversed;
            }
        }
    }
}

TEST(ProjectScanner, buildsTheWholeRecordOfATranscriptionFolder)
{
    const TestHome home;
    const QString folder = makeFolder(rootOf(home), QStringLiteral("blue-bossa"),
                                      {"Blue Bossa.pdf", "Blue Bossa.mscx", "take.m4a", "art.webp"});
    // The first real chord after No Chord is Cm7 over Bb, which gives the key Cm.
    writeFile(folder + "/Blue Bossa Chords.txt", "0.00 No Chord\n1.52 Cm7/Bb\n");
    // Beats spaced 0.5 s give 120 bpm; the top-level duration is kept as given.
    writeFile(folder + "/Blue Bossa Metro.json",
              R"({"duration": 184.5, "beats": [{"t":0},{"t":0.5},{"t":1.0}]})");
    // The kind file's text becomes the genre.
    writeFile(folder + "/.brisola-kind", "Nashville Chart");
    writeFile(folder + "/chart.brizchart", "{}");

    const std::vector<BrizProject> projects = ProjectScanner{rootOf(home)}.scan();
    ASSERT_EQ(projects.size(), 1u);
    const BrizProject &p = projects.front();
    // The record's id is the folder's absolute path, and the artist is always Local for these
    // folders.
    EXPECT_EQ(p.id, folder);
    EXPECT_EQ(p.title, "Blue Bossa");
    EXPECT_EQ(p.artist, "Local");
    EXPECT_TRUE(p.created.isValid());
    EXPECT_EQ(p.genre, "Nashville Chart");
    EXPECT_EQ(p.bpm, 120);
    EXPECT_EQ(p.key, "Cm");
    EXPECT_EQ(p.duration, 184.5);
    EXPECT_EQ(p.folderURL, QUrl::fromLocalFile(folder));
    EXPECT_EQ(p.coverURL, QUrl::fromLocalFile(folder + "/art.webp"));
    EXPECT_EQ(p.audioURL, QUrl::fromLocalFile(folder + "/take.m4a"));
    EXPECT_EQ(p.pdfURL, QUrl::fromLocalFile(folder + "/Blue Bossa.pdf"));
    // No MusicXML file exists, so that role stays empty, unlike the other roles.
    EXPECT_EQ(p.musicXMLURL, std::nullopt);
    EXPECT_EQ(p.mscxURL, QUrl::fromLocalFile(folder + "/Blue Bossa.mscx"));
    EXPECT_EQ(p.chordsURL, QUrl::fromLocalFile(folder + "/Blue Bossa Chords.txt"));
    EXPECT_EQ(p.metroURL, QUrl::fromLocalFile(folder + "/Blue Bossa Metro.json"));
    EXPECT_EQ(p.chartDocumentURL, QUrl::fromLocalFile(folder + "/chart.brizchart"));
}

TEST(ProjectScanner, cleanTitleRemovesDecorationsAndTrackNumbers)
{
    // The decorations are a leading Brisola AI - prefix, the words Branded and Unbranded, and a
    // leading track number followed by a dash. Removal is skipped when it would leave nothing, so
    // 12 - and the bare prefix stay whole. 1999 has no dash and stays too. Only a leading number
    // counts, the prefix must match its case, and the last row expects digits outside ASCII to
    // count as a track number.
    const std::pair<const char *, const char *> cases[] = {
        {"Brisola AI - Wonderwall Branded", "Wonderwall"},
        {"03 - Yesterday", "Yesterday"},
        {"07-Intro", "Intro"},
        {"1999", "1999"},
        {"12 - ", "12 - "},
        {"Live Unbranded Take", "Live Take"},
        {"Song - 12 - x", "Song - 12 - x"},
        {"brisola ai - lower", "brisola ai - lower"},
        {"Brisola AI - ", "Brisola AI - "},
        {"\u0663\u0664 - Arabic digits", "Arabic digits"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(ProjectScanner::cleanTitle(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST(ProjectScanner, kindLabelIsTheTrimmedKindFileOrChart)
{
    // Content is trimmed of surrounding whitespace. Empty, all-whitespace, non-UTF-8 or missing
    // content all fall back to Chart.
    const std::pair<std::optional<QByteArray>, const char *> cases[] = {
        {QByteArray("  Vocal Chart \n"), "Vocal Chart"},
        {QByteArray("Nashville Chart"), "Nashville Chart"},
        {QByteArray("Banjo Tab"), "Banjo Tab"},
        {QByteArray(""), "Chart"},
        {QByteArray(" \r\n\t"), "Chart"},
        {QByteArray("\xff\xfe bad"), "Chart"},
        {std::nullopt, "Chart"},
    };
    for (const auto &[content, expected] : cases) {
        const TestHome home;
        // The folder is made directly in home, not under a library root, since kindLabel takes a
        // folder path of its own.
        const QString folder = makeFolder(home.path(), QStringLiteral("song"), {});
        if (content)
            writeFile(folder + "/.brisola-kind", *content);
        EXPECT_EQ(ProjectScanner::kindLabel(folder), QString::fromUtf8(expected))
            << (content ? content->data() : "none");
    }
}

// A FIFO or a folder in the place of a small file must neither block the scan nor count as text.
TEST(ProjectScanner, specialFilesInPlaceOfEngineFilesDoNotBlock)
{
    const TestHome home;
    // .brisola-kind is made as a folder, so the kind label falls back to Chart.
    const QString folder = makeFolder(rootOf(home), QStringLiteral("song"), {"song.pdf", ".brisola-kind/"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/song Metro.json").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/song Chords.txt").constData(), 0600), 0);
    const std::vector<BrizProject> projects = ProjectScanner{rootOf(home)}.scan();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].genre, "Chart");
    EXPECT_EQ(projects[0].bpm, std::nullopt);
    EXPECT_EQ(projects[0].key, "--");
    // The Metro role is still filled, because the name alone decides the role; only the file's
    // content is refused, so bpm and key keep their defaults.
    EXPECT_TRUE(projects[0].metroURL);
}

TEST(ProjectScanner, skipsFilesInTheRootLinksAndNamesThatDoNotDecode)
{
    const TestHome home;
    const QString root = rootOf(home);
    // Only real is a proper folder in the root. The loose PDF, the symlink to a folder outside it
    // and the folder with an undecodable name must all be skipped.
    makeFolder(root, QStringLiteral("real"), {"real.pdf", "ok.mscx"});
    writeFile(root + "/loose.pdf");
    const QString elsewhere = makeFolder(home.path(), QStringLiteral("elsewhere"), {"x.pdf"});
    ASSERT_EQ(
        ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(root + "/link").constData()),
        0);
    // Bytes that are not UTF-8, both as a folder name and as a file name inside a good folder.
    const QByteArray rawRoot = QFile::encodeName(root);
    ASSERT_EQ(::mkdir((rawRoot + "/bad\xff").constData(), 0700), 0);
    const int fd = ::open((rawRoot + "/bad\xff/a.pdf").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A file inside real whose name does not decode must be ignored without dropping real itself,
    // so ok.mscx still fills the mscx role.
    const int inner = ::open((rawRoot + "/real/\xfe.mscx").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(inner, 0);
    ::close(inner);

    const std::vector<BrizProject> projects = ProjectScanner{root}.scan();
    // The temporary home cannot remove names it cannot decode.
    ::unlink((rawRoot + "/bad\xff/a.pdf").constData());
    ::rmdir((rawRoot + "/bad\xff").constData());
    ::unlink((rawRoot + "/real/\xfe.mscx").constData());
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].title, "real");
    EXPECT_EQ(fileName(projects[0].mscxURL), "ok.mscx");
}

// Birth times cannot be set in a test, so the dates come through the scanner's date seam.
TEST(ProjectScanner, datesFallBackAndSortNewestFirstKeepingListingOrder)
{
    const TestHome home;
    const QString root = rootOf(home);
    for (const char *name : {"created-10", "modified-30", "undated", "tie-a", "tie-b", "tie-c"})
        makeFolder(root, QString::fromUtf8(name), {"x.pdf"});
    ProjectScanner scanner{root};
    const QDateTime scanTime = at(1000);
    // Every folder that has no date at all falls back to this time, 1000 s.
    scanner.clock = [&] { return scanTime; };
    // created-10 has both dates and its creation time wins. modified-30 falls back to its
    // modification time, each tie folder is created at 20, and undated has neither date.
    scanner.dateReader = [&](const QString &folder) {
        const QString name = QFileInfo(folder).fileName();
        LibraryFiles::FolderDates dates;
        if (name == u"created-10") {
            dates.created = at(10);
            dates.modified = at(500);
        } else if (name == u"modified-30") {
            dates.modified = at(30);
        } else if (name.startsWith(u"tie")) {
            dates.created = at(20);
        }
        return dates;
    };
    const std::vector<BrizProject> projects = scanner.scan();
    ASSERT_EQ(projects.size(), 6u);

    QStringList tiesInListingOrder;
    // The tie order is read from the same LibraryFiles::list the scanner uses, because the file
    // system decides it.
    const auto listing = LibraryFiles::list(root);
    ASSERT_TRUE(listing);
    for (const LibraryFiles::Entry &entry : *listing) {
        if (entry.name.startsWith(u"tie"))
            tiesInListingOrder << entry.name;
    }
    QStringList order;
    for (const BrizProject &p : projects)
        order << QFileInfo(p.id).fileName();
    // Newest first: 1000, then 30, then the three at 20 in listing order, then 10; created-10's
    // modification time of 500 does not count.
    EXPECT_EQ(order,
              (QStringList{"undated", "modified-30"} + tiesInListingOrder + QStringList{"created-10"}));
    EXPECT_EQ(projects[0].created, scanTime);
    EXPECT_EQ(projects[1].created, at(30));
    EXPECT_EQ(projects[5].created, at(10));
}

TEST(LibraryFiles, extensionIsTheTextAfterTheLastDotButNotALeadingOne)
{
    // Only a dot that does not lead counts. .pdf has no extension and keeps its whole name, while
    // .x.pdf has the extension pdf. A trailing dot gives an empty extension and leaves the name
    // whole.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"a.pdf", "pdf", "a"},
        {"a.b.PDF", "PDF", "a.b"},
        {".pdf", "", ".pdf"},
        {".x.pdf", "pdf", ".x"},
        {"noext", "", "noext"},
        {"a.", "", "a."},
        {"Song Chords.txt", "txt", "Song Chords"},
    };
    for (const auto &[name, extension, stem] : cases) {
        EXPECT_EQ(LibraryFiles::extension(QString::fromUtf8(name)), QString::fromUtf8(extension)) << name;
        EXPECT_EQ(LibraryFiles::removingExtension(QString::fromUtf8(name)), QString::fromUtf8(stem)) << name;
    }
}
