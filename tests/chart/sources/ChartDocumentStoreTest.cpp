/*
 * Tests for ChartDocumentStore, which loads, creates and saves a project's chart document beside a
 * backup file. A fixture gives each test a temporary folder holding a "Song" project and routes Qt
 * log messages of the ChartDocument category into loggedMessages, so tests can assert what the
 * store reported. Loading covers future-version refusal, backup recovery, one-time migration of
 * version 1, and building a chart from score, tempo and chords files. Saving covers backup
 * rotation, setting damaged files aside, failed writes under a file size limit, and never writing
 * through symbolic links.
 */
#include "chart/ChartDocumentStore.h"
#include "chart/ChartDocumentCodec.h"
#include "chart/ChartDocumentError.h"
#include "chart/ChartFileError.h"

#include "FileSizeLimit.h"
#include "SourcesTestSupport.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Shared by the handler and the fixture; SetUp clears it so messages from one test never reach the
// next.
QStringList loggedMessages;

// Keeps each non-debug message whose category is the chart document's. Debug output and other
// categories are dropped.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && context.category &&
        QByteArray(context.category) == "com.brisola.mac.ChartDocument")
        loggedMessages << message;
}

class ChartDocumentStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        loggedMessages.clear();
        // The handler goes in before any store call so its messages are caught. The previous
        // handler is kept so TearDown can restore it.
        m_previousHandler = qInstallMessageHandler(collect);
        m_project.title = QStringLiteral("Song");
        m_project.artist = QStringLiteral("Band");
        // The project folder is only named here, not created, which lets a test check that the
        // store creates nothing when there is nothing to build.
        m_project.folderURL = QUrl::fromLocalFile(folder());
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    QString folder() const { return m_dir.filePath(QStringLiteral("Song")); }
    // The default chart location in the project folder, which documentURL is expected to return.
    QString chartPath() const { return QDir(folder()).filePath(QStringLiteral("chart.brizchart")); }
    // The backup sits beside the chart with ".bak" appended.
    QString backup() const { return chartPath() + QStringLiteral(".bak"); }
    QUrl chartURL() const { return QUrl::fromLocalFile(chartPath()); }

    // Writes bytes to a file in the project folder and returns its URL, either as a project source
    // or as a prepared chart or backup file.
    QUrl put(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(folder()).filePath(name);
        writeFile(path, bytes);
        return QUrl::fromLocalFile(path);
    }
    QUrl putFixture(const QString &fixture, const QString &name)
    {
        return put(name, fileBytes(fixturePath(QStringLiteral("chart-sources/") + fixture)));
    }

    // A minimal document: the given version and title, fixed creation and update times, and one
    // measure with a single chord. It encodes without error, and its title tells which file a load
    // actually read.
    static ChartDocument documentOfVersion(std::int64_t version, const QString &title)
    {
        ChartDocument document;
        document.version = version;
        document.metadata.title = title;
        document.metadata.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        document.metadata.updatedAt = document.metadata.createdAt;
        ChartMeasure measure;
        measure.chords.push_back({newUuid(), 0, QStringLiteral("C")});
        document.measures.push_back(measure);
        return document;
    }

    // QTemporaryDir deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    BrizProject m_project;
    QtMessageHandler m_previousHandler = nullptr;
};

// Reduces a measure's chords to (beat, symbol) pairs so a whole list can be compared in one
// assertion.
std::vector<std::pair<double, QString>> chordsOf(const ChartMeasure &measure)
{
    std::vector<std::pair<double, QString>> list;
    for (const ChartChord &chord : measure.chords)
        list.emplace_back(chord.beat, chord.symbol);
    return list;
}

} // namespace

TEST_F(ChartDocumentStoreTest, refusesFutureVersionUnlessBackupDecodes)
{
    // A version-3 file fails the load with unsupportedVersion while no backup exists. Once a
    // decodable version-2 backup is present, its document is returned and a recovery message is
    // logged.
    put(QStringLiteral("chart.brizchart"), ChartDocumentCodec::encode(documentOfVersion(3, "future")));
    try {
        ChartDocumentStore::loadOrCreate(m_project);
        FAIL() << "no error";
    } catch (const ChartDocumentError &error) {
        EXPECT_EQ(error, ChartDocumentError::unsupportedVersion(3));
        EXPECT_EQ(error.text(), QStringLiteral("The chart uses an unsupported future version (3)."));
    }

    // Kept to prove that recovering from the backup does not write the backup's document over the
    // main file.
    const QByteArray future = fileBytes(chartPath());
    put(QStringLiteral("chart.brizchart.bak"), ChartDocumentCodec::encode(documentOfVersion(2, "good")));
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->metadata.title, "good");
    EXPECT_EQ(fileBytes(chartPath()), future); // the backup's document is not written back
    EXPECT_TRUE(loggedMessages.contains(QStringLiteral("Recovering chart document from backup")));
}

TEST_F(ChartDocumentStoreTest, aHugeVersionNumberIsAFutureVersionNotADamagedFile)
{
    const QByteArray current = ChartDocumentCodec::encode(documentOfVersion(2, "any"));
    // Each value is patched into the encoded text in either spacing style, and ASSERT_NE confirms
    // a replacement happened. Numbers beyond 64 bits, exponent forms and even 5e0 must all report
    // a future version rather than a damaged file.
    for (const char *huge : {"18446744073709551616", "1e30", "99999999999999999999999", "5e0"}) {
        SCOPED_TRACE(huge);
        QByteArray bytes = current;
        bytes.replace("\"version\":2", QByteArray("\"version\":") + huge);
        bytes.replace("\"version\": 2", QByteArray("\"version\": ") + huge);
        ASSERT_NE(bytes, current);
        try {
            ChartDocumentStore::decode(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const ChartDocumentError &error) {
            EXPECT_EQ(error.code(), ChartDocumentError::Code::unsupportedVersion);
            EXPECT_TRUE(error.text().contains(QStringLiteral("future version")))
                << error.text().toStdString();
        }
    }
}

TEST_F(ChartDocumentStoreTest, badBackupReportsItsOwnError)
{
    // With a damaged main file and no backup, the codec's ChartCodingError surfaces. Once a
    // future-version backup exists, that backup's own ChartDocumentError is thrown instead.
    put(QStringLiteral("chart.brizchart"), "{ not json");
    EXPECT_THROW(ChartDocumentStore::load(chartURL()), ChartCodingError);
    put(QStringLiteral("chart.brizchart.bak"), ChartDocumentCodec::encode(documentOfVersion(4, "newer")));
    EXPECT_THROW(ChartDocumentStore::load(chartURL()), ChartDocumentError);
}

TEST_F(ChartDocumentStoreTest, migratesVersionOneLyricsOnce)
{
    // The version-1 document has measures with source indexes 0 to 2 plus one without an index.
    // After migration measure 0 gains two lyric syllables, the second on beat 2. Measure 1 keeps
    // only its own text and measure 2 stays empty. The version-1 bytes become the backup, and the
    // version-2 result is saved.
    m_project.mscxURL = putFixture(QStringLiteral("lyrics.mscx"), QStringLiteral("Song.mscx"));
    ChartDocument old = documentOfVersion(1, "old");
    old.measures.clear();
    for (int i = 0; i < 3; ++i) {
        ChartMeasure measure;
        measure.sourceIndex = i;
        old.measures.push_back(measure);
    }
    old.measures[1].annotations.push_back({newUuid(), ChartAnnotation::Kind::smallText, 0, "mine"});
    old.measures.push_back(ChartMeasure{}); // no source index
    const QByteArray version1 = ChartDocumentCodec::encode(old);
    put(QStringLiteral("chart.brizchart"), version1);

    const auto migrated = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->version, 2);
    ASSERT_EQ(migrated->measures[0].annotations.size(), 2u);
    EXPECT_EQ(migrated->measures[0].annotations[0].text, "Hel-");
    EXPECT_EQ(migrated->measures[0].annotations[1].text, "lo");
    EXPECT_EQ(migrated->measures[0].annotations[1].beat, 2.0);
    ASSERT_EQ(migrated->measures[1].annotations.size(), 1u);
    EXPECT_EQ(migrated->measures[1].annotations[0].text, "mine");
    EXPECT_TRUE(migrated->measures[2].annotations.empty());
    EXPECT_EQ(fileBytes(backup()), version1);
    EXPECT_EQ(ChartDocumentStore::load(chartURL()).measures, migrated->measures);

    // Reopening must not save again: both the main file and the backup keep their bytes.
    const QByteArray afterMigration = fileBytes(chartPath());
    const auto again = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(again);
    EXPECT_EQ(fileBytes(chartPath()), afterMigration); // no second save
    EXPECT_EQ(fileBytes(backup()), version1);
}

TEST_F(ChartDocumentStoreTest, versionOneWithoutScoreIsRaisedAndSaved)
{
    // The score named by mscxURL does not exist, yet the version is still raised to 2 and saved.
    put(QStringLiteral("chart.brizchart"), ChartDocumentCodec::encode(documentOfVersion(1, "old")));
    m_project.mscxURL = QUrl::fromLocalFile(QDir(folder()).filePath(QStringLiteral("gone.mscx")));
    ASSERT_EQ(ChartDocumentStore::loadOrCreate(m_project)->version, 2);
    EXPECT_EQ(ChartDocumentStore::load(chartURL()).version, 2);
}

TEST_F(ChartDocumentStoreTest, nothingToBuildFromGivesNothingAndWritesNothing)
{
    // With no sources set, loadOrCreate returns no document and does not even create the project
    // folder.
    EXPECT_FALSE(ChartDocumentStore::loadOrCreate(m_project).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(ChartDocumentStoreTest, chordsOnlyWithoutBpmUsesFallbackBar)
{
    // Without BPM or a tempo file, one fallback 4/4 bar with beats at 0, 0.5, 1 and 1.5 s is built
    // and marked synthesizedBPM. Chords keep file order. 0.75 s lands on beat 1.5 and "0:01" reads
    // as one second, beat 2. The 9 s chord, past the bar, ends on beat 3, the last beat.
    m_project.chordsURL = put(QStringLiteral("Song Chords.txt"), "0.6 A\n0.75 B\n1.375 C\n9 D\n0:01 E\n");
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->measures.size(), 1u);
    EXPECT_EQ(document->measures[0].number, 1);
    EXPECT_EQ(document->sync.source, ChartSyncMap::Source::synthesizedBPM);
    std::vector<double> times;
    for (const ChartBeat &beat : document->sync.beats)
        times.push_back(beat.baseTime);
    EXPECT_EQ(times, (std::vector<double>{0, 0.5, 1.0, 1.5}));
    EXPECT_EQ(chordsOf(document->measures[0]),
              (std::vector<std::pair<double, QString>>{{1, "A"}, {1.5, "B"}, {3, "C"}, {3, "D"}, {2, "E"}}));
    const ChartDocument saved = ChartDocumentStore::load(chartURL());
    EXPECT_EQ(saved.measures, document->measures);
    EXPECT_EQ(saved.sync, document->sync);
}

TEST_F(ChartDocumentStoreTest, chordsOnlyWithBpmUsesSynthesizedBars)
{
    // At 120 BPM a 4/4 bar lasts 2 s, so 7 s makes four bars. A chord at 4 s then falls on beat 0
    // of the third bar.
    m_project.bpm = 120;
    m_project.duration = 7.0;
    m_project.chordsURL = put(QStringLiteral("Song Chords.txt"), "4.0 G\n");
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_EQ(document->measures.size(), 4u);
    EXPECT_EQ(chordsOf(document->measures[2]), (std::vector<std::pair<double, QString>>{{0, "G"}}));
}

TEST_F(ChartDocumentStoreTest, scoreChordsWinOverChordsFile)
{
    // The score supplies chords, so the chords file's "Zz" appears nowhere and the first measure
    // keeps the fixture's three chords.
    m_project.mscxURL = putFixture(QStringLiteral("score.mscx"), QStringLiteral("Song.mscx"));
    m_project.chordsURL = put(QStringLiteral("Song Chords.txt"), "0.0 Zz\n");
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(document);
    for (const ChartMeasure &measure : document->measures) {
        for (const ChartChord &chord : measure.chords)
            EXPECT_NE(chord.symbol, "Zz");
    }
    EXPECT_EQ(document->measures[0].chords.size(), 3u);
}

TEST_F(ChartDocumentStoreTest, scoreWithoutChordsTakesTempoGridAndChordsFile)
{
    m_project.mscxURL = putFixture(QStringLiteral("lyrics.mscx"), QStringLiteral("Song.mscx"));
    // Beats run every half second from 0.5 s. The downbeat at 1 s leaves 0.5 s as count-in, and
    // bars start at 1, 2.5, 4 and 5.5 s. Am at 1 s is beat 0 of the first bar, and F at 2.6 s
    // lands on beat 0 of the second.
    m_project.metroURL =
        put(QStringLiteral("Song Metro.json"),
            R"({"beats":[{"t":0.5},{"t":1},{"t":1.5},{"t":2},{"t":2.5},{"t":3},{"t":3.5},)"
            R"({"t":4},{"t":4.5},{"t":5},{"t":5.5},{"t":6},{"t":6.5}],"downbeats":[{"t":1}],)"
            R"("time_signatures":[{"signature":"3/4","t":0}]})");
    m_project.chordsURL = put(QStringLiteral("Song Chords.txt"), "1.0 Am\n2.6 F\n");
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(document);
    // 12 beats from the downbeat make four 3/4 bars: the score's three plus one appended.
    ASSERT_EQ(document->measures.size(), 4u);
    EXPECT_EQ(document->measures[0].numerator, 3);
    EXPECT_EQ(document->measures[3].number, 4);
    EXPECT_EQ(document->sync.preRollBeatTimes, std::vector<double>{0.5});
    EXPECT_EQ(chordsOf(document->measures[0]), (std::vector<std::pair<double, QString>>{{0, "Am"}}));
    EXPECT_EQ(chordsOf(document->measures[1]), (std::vector<std::pair<double, QString>>{{0, "F"}}));
    EXPECT_EQ(document->measures[0].annotations.size(), 2u); // the score's lyrics stay
}

TEST_F(ChartDocumentStoreTest, unreadableSourcesAreLoggedAndSkipped)
{
    // The score file is missing and the tempo file is a JSON array. Both failures are logged in
    // that order and skipped, yet the empty chart still records the score's file name and is
    // written to disk.
    m_project.mscxURL = QUrl::fromLocalFile(QDir(folder()).filePath(QStringLiteral("Song.mscx")));
    m_project.metroURL = put(QStringLiteral("Song Metro.json"), "[1, 2]");
    const auto document = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->measures.empty());
    EXPECT_EQ(document->sourceMSCXFilename, QStringLiteral("Song.mscx"));
    ASSERT_EQ(loggedMessages.size(), 2);
    EXPECT_TRUE(loggedMessages[0].startsWith(QStringLiteral("MSCX import failed: ")));
    EXPECT_EQ(loggedMessages[1],
              QStringLiteral("Tempo import failed: The tempo file does not contain valid JSON."));
    EXPECT_TRUE(QFileInfo::exists(chartPath()));
}

TEST_F(ChartDocumentStoreTest, saveKeepsBackupAndLeavesCallersDocumentAlone)
{
    const QString nested = m_dir.filePath(QStringLiteral("a/b/chart.brizchart"));
    const ChartDocument first = documentOfVersion(2, "first");
    // Saving into folders that do not yet exist still produces the file. The caller's update time
    // stays unchanged while the stored one differs, so the new time goes only into what is
    // written.
    ChartDocumentStore::save(first, QUrl::fromLocalFile(nested));
    EXPECT_EQ(first.metadata.updatedAt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    const QByteArray firstBytes = fileBytes(nested);
    EXPECT_NE(ChartDocumentStore::load(QUrl::fromLocalFile(nested)).metadata.updatedAt,
              first.metadata.updatedAt);

    ChartDocumentStore::save(documentOfVersion(2, "second"), QUrl::fromLocalFile(nested));
    // The second save moves the first file's bytes into the backup, and only the chart and backup
    // remain in the folder.
    EXPECT_EQ(fileBytes(nested + ".bak"), firstBytes);
    EXPECT_EQ(ChartDocumentStore::load(QUrl::fromLocalFile(nested)).metadata.title, "second");
    EXPECT_EQ(QDir(m_dir.filePath("a/b")).entryList(QDir::Files),
              (QStringList{"chart.brizchart", "chart.brizchart.bak"})); // no temporary files left
}

TEST_F(ChartDocumentStoreTest, damagedMainFileAndGoodBackupSurviveTwoSaves)
{
    const QByteArray good = ChartDocumentCodec::encode(documentOfVersion(2, "backup"));
    put(QStringLiteral("chart.brizchart"), "{\"version\": 2, \"metad");
    put(QStringLiteral("chart.brizchart.bak"), good);

    // The truncated main file fails to decode, so load falls back to the backup.
    ChartDocument document = ChartDocumentStore::load(chartURL());
    EXPECT_EQ(document.metadata.title, "backup");
    document.metadata.title = QStringLiteral("edit 1");
    ChartDocumentStore::save(document, chartURL());
    // The first save sets the damaged bytes aside as ".damaged" rather than rotating them into the
    // backup. The second save then rotates normally, making "edit 1" the backup.
    EXPECT_EQ(fileBytes(backup()), good); // the damaged file did not replace the good backup
    EXPECT_EQ(fileBytes(chartPath() + ".damaged"), QByteArray("{\"version\": 2, \"metad"));

    document.metadata.title = QStringLiteral("edit 2");
    ChartDocumentStore::save(document, chartURL());
    EXPECT_EQ(ChartDocumentStore::load(QUrl::fromLocalFile(backup())).metadata.title, "edit 1");
    EXPECT_EQ(ChartDocumentStore::load(chartURL()).metadata.title, "edit 2");
}

TEST_F(ChartDocumentStoreTest, fileDamagedAfterOurOwnSaveIsStillSetAside)
{
    // The store skips decoding a file that still holds what it last wrote; anything else written
    // there in between must still be judged by reading it.
    ChartDocumentStore::save(documentOfVersion(2, "first"), chartURL());
    const QByteArray first = fileBytes(chartPath());
    ChartDocumentStore::save(documentOfVersion(2, "second"), chartURL());
    EXPECT_EQ(fileBytes(backup()), first);

    put(QStringLiteral("chart.brizchart"), "{\"version\": 2, \"metad");
    ChartDocumentStore::save(documentOfVersion(2, "third"), chartURL());
    // After "third" is saved, the backup still holds "first" because the damaged bytes were moved
    // to ".damaged" instead of being rotated.
    EXPECT_EQ(fileBytes(backup()), first);
    EXPECT_EQ(fileBytes(chartPath() + ".damaged"), QByteArray("{\"version\": 2, \"metad"));
    EXPECT_EQ(ChartDocumentStore::load(chartURL()).metadata.title, "third");
}

TEST_F(ChartDocumentStoreTest, saveThatCannotWriteItAllFailsAndKeepsBothFiles)
{
    const QByteArray current = ChartDocumentCodec::encode(documentOfVersion(2, "current"));
    const QByteArray previous = ChartDocumentCodec::encode(documentOfVersion(2, "previous"));
    put(QStringLiteral("chart.brizchart"), current);
    put(QStringLiteral("chart.brizchart.bak"), previous);
    {
        // Inside this block the size limit stops the encoded document from being written in full,
        // so save throws ChartFileError. Afterwards both files keep their bytes and no temporary
        // file remains.
        const FileSizeLimit diskFull(64);
        EXPECT_THROW(ChartDocumentStore::save(documentOfVersion(2, "edit"), chartURL()), ChartFileError);
    }
    EXPECT_EQ(fileBytes(chartPath()), current);
    EXPECT_EQ(fileBytes(backup()), previous);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"chart.brizchart", "chart.brizchart.bak"}));
}

TEST_F(ChartDocumentStoreTest, failedWriteOverDamagedFileLeavesItInPlace)
{
    // A save over an unreadable file that then fails to write must not leave the project without
    // its chart file: the next open would build a fresh chart instead of recovering the backup,
    // and the save after that would rotate the fresh chart over the good backup.
    const QByteArray damaged("{\"version\": 2, \"metad");
    put(QStringLiteral("chart.brizchart"), damaged);
    put(QStringLiteral("chart.brizchart.bak"), ChartDocumentCodec::encode(documentOfVersion(2, "backup")));
    m_project.chordsURL = put(QStringLiteral("Song Chords.txt"), "0 C\n");

    {
        const FileSizeLimit diskFull(64);
        EXPECT_THROW(ChartDocumentStore::save(documentOfVersion(2, "edit"), chartURL()), ChartFileError);
    }
    // The damaged file stays in place and no ".damaged" copy is made, so the reopen below still
    // recovers the backup's document.
    EXPECT_EQ(fileBytes(chartPath()), damaged);
    EXPECT_FALSE(QFileInfo::exists(chartPath() + ".damaged"));

    const auto reopened = ChartDocumentStore::loadOrCreate(m_project);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->metadata.title, "backup");
}

TEST_F(ChartDocumentStoreTest, futureVersionFileIsSetAsideNotOverwritten)
{
    const QByteArray future = ChartDocumentCodec::encode(documentOfVersion(3, "future"));
    put(QStringLiteral("chart.brizchart"), future);
    put(QStringLiteral("chart.brizchart.damaged"), "older damage");
    // A future-version file is moved aside rather than overwritten or rotated into the backup.
    // Because ".damaged" is taken, ".damaged-2" is used, and no backup is created.
    ChartDocumentStore::save(documentOfVersion(2, "now"), chartURL());
    EXPECT_EQ(fileBytes(chartPath() + ".damaged"), QByteArray("older damage"));
    EXPECT_EQ(fileBytes(chartPath() + ".damaged-2"), future);
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

TEST_F(ChartDocumentStoreTest, documentThatCannotBeEncodedTouchesNoFile)
{
    const QByteArray good = ChartDocumentCodec::encode(documentOfVersion(2, "good"));
    put(QStringLiteral("chart.brizchart"), good);
    put(QStringLiteral("chart.brizchart.bak"), "old backup");
    ChartDocument broken = documentOfVersion(2, "broken");
    broken.measures[0].chords[0].beat = std::numeric_limits<double>::quiet_NaN();
    // A NaN beat cannot be encoded, so save throws ChartCodingError before either file changes.
    EXPECT_THROW(ChartDocumentStore::save(broken, chartURL()), ChartCodingError);
    EXPECT_EQ(fileBytes(chartPath()), good);
    EXPECT_EQ(fileBytes(backup()), QByteArray("old backup"));
}

TEST_F(ChartDocumentStoreTest, documentLocationFollowsProject)
{
    // Without chartDocumentURL the document is chart.brizchart in the project folder; once that
    // URL is set, it is used as is.
    EXPECT_EQ(ChartDocumentStore::documentURL(m_project), chartURL());
    m_project.chartDocumentURL = QUrl::fromLocalFile(m_dir.filePath("elsewhere.brizchart"));
    EXPECT_EQ(ChartDocumentStore::documentURL(m_project), *m_project.chartDocumentURL);
}

TEST_F(ChartDocumentStoreTest, savesNeverWriteThroughLinks)
{
    const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
    writeFile(victim, "the user's own words");
    const QString otherChart = m_dir.filePath(QStringLiteral("Other/chart.brizchart"));
    ChartDocumentStore::save(documentOfVersion(2, "other"), QUrl::fromLocalFile(otherChart));
    const QByteArray otherBytes = fileBytes(otherChart);

    // A backup link to a file of the user, then a chart file that links into another project.
    ChartDocumentStore::save(documentOfVersion(2, "first"), chartURL());
    // With the backup a link to the user's file, rotation replaces the link itself, so the linked
    // file keeps its text.
    ASSERT_TRUE(QFile::link(victim, backup()));
    ChartDocumentStore::save(documentOfVersion(2, "second"), chartURL());
    EXPECT_EQ(fileBytes(victim), "the user's own words");
    EXPECT_FALSE(QFileInfo(backup()).isSymLink());

    // Removing the real chart first lets the link be created at the chart path.
    QFile::remove(chartPath());
    ASSERT_TRUE(QFile::link(otherChart, chartPath()));
    // A chart path that links elsewhere is handled like a damaged file. The link moves to
    // ".damaged", the other project's chart keeps its bytes, and a real file with the new document
    // takes its place.
    ChartDocumentStore::save(documentOfVersion(2, "third"), chartURL());
    EXPECT_EQ(fileBytes(otherChart), otherBytes);
    EXPECT_FALSE(QFileInfo(chartPath()).isSymLink());
    EXPECT_TRUE(QFileInfo(chartPath() + ".damaged").isSymLink());
    EXPECT_EQ(ChartDocumentStore::load(chartURL()).metadata.title, "third");
}
