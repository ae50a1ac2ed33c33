/*
 * Checks how StemsBeatReader turns a tempo file into beat times and downbeat indexes. It covers
 * which JSON shapes give beats, which parse to an empty StemsBeats and which give no result at
 * all, and how close a downbeat must lie to a beat to mark it. Reading by path must give nothing
 * for a missing file, a FIFO, a folder or an oversized file, and must do so within a timeout, so
 * that a blocking read fails the test instead of hanging it.
 */
#include "playback/StemsBeatReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace brisola;

TEST(StemsBeatReader, readsTheTimesOfObjectArraysOnly)
{
    struct Case {
        const char *name;
        const char *json;
        std::optional<StemsBeats> expected;
    };
    // std::nullopt means the input is not a JSON object, while an empty StemsBeats means an object
    // with no usable beats. Downbeats are kept as indexes into the beats, so the downbeat at 3 in
    // the initial case becomes index 1.
    const Case cases[] = {
        {"objects with t", R"({"beats":[{"t":0.5},{"t":1}],"downbeats":[{"t":0.5}]})",
         StemsBeats{{0.5, 1.0}, {0}}},
        {"plain numbers give no beats", R"({"beats":[0.5,1.0],"downbeats":[0.5]})", StemsBeats{}},
        {"an array mixing objects and numbers gives none", R"({"beats":[{"t":0.5},1.0]})", StemsBeats{}},
        {"objects without a numeric t are skipped",
         R"({"beats":[{"t":"0.5"},{"time":0.7},{"t":0.9},{"t":true}]})", StemsBeats{{0.9}, {}}},
        {"the initial object replaces the top level",
         R"({"beats":[{"t":9}],"initial":{"beats":[{"t":2},{"t":3}],"downbeats":[{"t":3}]}})",
         StemsBeats{{2.0, 3.0}, {1}}},
        {"an initial that is not an object is ignored", R"({"initial":[1],"beats":[{"t":4}]})",
         StemsBeats{{4.0}, {}}},
        {"no beats key", R"({"tempo":120})", StemsBeats{}},
        {"a top level array", R"([{"t":1}])", std::nullopt},
        {"not JSON", "beats: 1, 2", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StemsBeatReader::parseBeats(QByteArray(c.json)), c.expected) << c.name;
}

TEST(StemsBeatReader, aDownbeatMarksEveryBeatLessThanFiftyMillisecondsAway)
{
    struct Case {
        double downbeat;
        std::set<int> indexes;
    };
    // Beats at 1.0, 2.0 and 2.06 s.
    for (const Case &c : {Case{1.049, {0}}, Case{1.05, {}}, Case{0.951, {0}}, Case{0.95, {}},
                          Case{2.03, {1, 2}}, Case{-4.0, {}}}) {
        // Worked: 1.049 lies 0.049 s from the beat at 1.0 and marks index 0, but 1.05 lies exactly
        // 0.05 away and marks nothing, so the bound is strict. 2.03 lies 0.03 s from both 2.0 and
        // 2.06 and marks both. Seventeen digits write each double so that it parses back
        // unchanged.
        const QByteArray json =
            QByteArray(R"({"beats":[{"t":1.0},{"t":2.0},{"t":2.06}],"downbeats":[{"t":)") +
            QByteArray::number(c.downbeat, 'g', 17) + "}]}";
        const auto beats = StemsBeatReader::parseBeats(json);
        ASSERT_TRUE(beats);
        EXPECT_EQ(beats->downbeatIndexes, c.indexes) << c.downbeat;
    }
}

TEST(StemsBeatReader, readsAFileAndNothingFromAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Song Metro.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"initial":{"beats":[{"t":0.25}],"downbeats":[{"t":0.25}]}})");
    file.close();
    // The initial object replaces the top level here too, and its one downbeat falls on its one
    // beat.
    EXPECT_EQ(StemsBeatReader::readBeats(path), (StemsBeats{{0.25}, {0}}));
    EXPECT_EQ(StemsBeatReader::readBeats(dir.path() + "/missing.json"), std::nullopt);
}

// A project folder is outside input: what stands at the tempo file's name may be anything.
TEST(StemsBeatReader, refusesAtOnceWhatIsNoRegularFileOrTooLarge)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/Fifo Metro.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.path() + "/Folder Metro.json";
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = dir.path() + "/Huge Metro.json";
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"beats":[{"t":0.25}]})");
    file.write(QByteArray(33 * 1024 * 1024, ' ')); // still valid JSON, only too large
    file.close();

    for (const QString &path : {fifo, folder, huge}) {
        SCOPED_TRACE(path.toStdString());
        // The read runs on its own thread because opening a FIFO for reading blocks until a writer
        // appears; the ten-second wait tells a blocked read from a refused one.
        auto read = std::async(std::launch::async, [&] { return StemsBeatReader::readBeats(path); });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release the blocked reader so the test can fail instead of hanging.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            read.wait();
            FAIL() << "the reader blocked";
        }
        // All three must come back empty, whatever their content would otherwise parse to.
        EXPECT_EQ(read.get(), std::nullopt);
    }
}
