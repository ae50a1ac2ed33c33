#include "chart/BeatGridBuilder.h"
#include "chart/ChartDocumentStore.h"
#include "chart/ChartFileError.h"
#include "chart/ChordsFile.h"
#include "chart/MSCXChartCodec.h"

#include "TestFifo.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace brisola;

// Anything can sit in a project folder under a project file's name; a named pipe there must be
// refused at once with a reason, never block the reader waiting for a writer.
TEST(ProjectFileReaders, refuseANamedPipeInPlaceOfTheirFileAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("Song Metro.json"));
    ASSERT_TRUE(test::makeFifo(pipe));
    const QUrl url = QUrl::fromLocalFile(pipe);

    EXPECT_EQ(ChordsFile::readText(pipe), std::nullopt);
    EXPECT_TRUE(ChordsFile::readEntries(pipe).empty());

    const std::pair<const char *, std::function<void()>> throwing[] = {
        {"tempo reader", [&] { BeatGridBuilder::load(url, 120, 10.0); }},
        {"score reader", [&] { MSCXChartCodec::read(url, QStringLiteral("Song"), {}); }},
        {"chart store", [&] { ChartDocumentStore::load(url); }},
    };
    for (const auto &[reader, read] : throwing) {
        try {
            read();
            ADD_FAILURE() << reader << " read a named pipe";
        } catch (const ChartFileError &error) {
            EXPECT_EQ(error.reason(), QStringLiteral("it is not a regular file")) << reader;
        }
    }
}
