/*
 * Tests readBoundedFile, which gives a file's bytes only when it is a regular file no larger than
 * a limit, and otherwise nullopt plus a reason through an optional out-pointer. Also tests
 * readFileStart, which gives up to a count of leading bytes of a file of any size, but nothing
 * from a pipe or a missing file.
 */
#include "core/BoundedFile.h"

#include "TestFifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

// Writes bytes under the temporary folder and returns the path; if opening fails the file is
// simply missing, and the reads that follow show it.
QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

TEST(BoundedFile, readsRegularFilesUpToTheLimitAndRefusesEverythingElseWithAReason)
{
    QTemporaryDir dir;
    const QString small = writeBytes(dir, QStringLiteral("small.json"), "{\"bpm\":120}");
    const QString empty = writeBytes(dir, QStringLiteral("empty.txt"), {});
    const QString pipe = dir.filePath(QStringLiteral("song Metro.json"));
    ASSERT_TRUE(test::makeFifo(pipe));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));

    struct Case {
        const char *what;
        QString path;
        qint64 limit;
        std::optional<QByteArray> bytes;
        QString reason;
    };
    // small.json holds 11 bytes, so limits 11 and 10 sit either side of the boundary; the FIFO has
    // no writer, so a reader that waited on it would hang the test.
    const Case cases[] = {
        {"a small file", small, 1024, QByteArray("{\"bpm\":120}"), {}},
        {"a file of exactly the limit", small, 11, QByteArray("{\"bpm\":120}"), {}},
        {"an empty file", empty, 16, QByteArray(), {}},
        {"a file one byte over the limit", small, 10, std::nullopt,
         QStringLiteral("it is larger than 10 bytes")},
        {"a FIFO", pipe, 1024, std::nullopt, QStringLiteral("it is not a regular file")},
        {"a folder", dir.filePath(QStringLiteral("folder")), 1024, std::nullopt,
         QStringLiteral("it is not a regular file")},
    };
    for (const Case &c : cases) {
        QString reason;
        // The reason stays empty when reading succeeds.
        const std::optional<QByteArray> bytes = readBoundedFile(c.path, c.limit, &reason);
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // Reading without a reason pointer must give the same result.
        EXPECT_EQ(readBoundedFile(c.path, c.limit), c.bytes) << c.what;
    }
}

TEST(BoundedFile, aMissingFileGivesTheSystemsReason)
{
    QTemporaryDir dir;
    QString reason;
    EXPECT_EQ(readBoundedFile(dir.filePath(QStringLiteral("gone.txt")), 1024, &reason), std::nullopt);
    // A missing file yields the system's own error text rather than one of the reader's sentences.
    EXPECT_EQ(reason, QStringLiteral("No such file or directory"));
}

TEST(BoundedFile, theLimitIsNamedInMegabytesWhenWhole)
{
    QTemporaryDir dir;
    const QString big = writeBytes(dir, QStringLiteral("big.mscx"), QByteArray(1024 * 1024 + 1, 'x'));
    QString reason;
    EXPECT_EQ(readBoundedFile(big, 1024 * 1024, &reason), std::nullopt);
    // A limit of a whole number of megabytes, here 1048576 bytes, is named as 1 MB.
    EXPECT_EQ(reason, QStringLiteral("it is larger than 1 MB"));
}

TEST(BoundedFile, theStartOfAFileIsReadWhateverItsSizeButNeverFromAPipe)
{
    QTemporaryDir dir;
    const QString big =
        writeBytes(dir, QStringLiteral("big.mscx"), QByteArray("<head>") + QByteArray(4096, 'x'));
    // Only 6 of the 4102 bytes are returned; a shorter file gives what it has.
    EXPECT_EQ(readFileStart(big, 6), QByteArray("<head>"));
    const QString small = writeBytes(dir, QStringLiteral("small.mscx"), "ab");
    EXPECT_EQ(readFileStart(small, 6), QByteArray("ab"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.mscx"));
    ASSERT_TRUE(test::makeFifo(pipe));
    // The pipe and the missing file both give nullopt, with no reason to read.
    EXPECT_EQ(readFileStart(pipe, 6), std::nullopt);
    EXPECT_EQ(readFileStart(dir.filePath(QStringLiteral("gone")), 6), std::nullopt);
}
