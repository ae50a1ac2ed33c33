/*
 * Checks the size caps of SourceLimits across every reader. ScopedSourceLimits installs a small
 * set for one test body. ChartDocumentStore::loadOrCreate builds a chart from a project's tempo
 * JSON, chords text and MuseScore score and writes chart.brizchart into the project folder. A
 * source beyond a cap must throw ChartSizeError naming the part at fault and leave the folder
 * untouched. Further tests pin the bar count taken before XML parsing, the refusal of an oversized
 * save, and the real default byte caps.
 */
#include "chart/BeatGridBuilder.h"
#include "chart/ChartDocumentStore.h"
#include "chart/ChartFileError.h"
#include "chart/ChartSizeError.h"
#include "chart/ChordsFile.h"
#include "chart/MSCXChartCodec.h"
#include "core/SourceLimits.h"

#include "SourcesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Small enough that each refusal below needs only a few lines of input.
SourceLimits smallLimits()
{
    // 32 beats split into four per bar fill exactly 8 bars, so the boundary test can meet both
    // caps at once.
    SourceLimits limits;
    limits.chartBars = 8;
    limits.chartBeats = 32;
    limits.chordsPerBar = 4;
    limits.tempoFileBytes = 1024;
    limits.chordsFileBytes = 512;
    limits.scoreFileBytes = 8192;
    return limits;
}

// Beats sit at i * gap seconds, so (3, 0.5) gives {"beats":[0,0.5,1]}.
QByteArray tempoWithBeats(int count, double gap)
{
    QByteArray beats;
    for (int i = 0; i < count; ++i)
        beats += (i ? "," : "") + QByteArray::number(i * gap);
    return "{\"beats\":[" + beats + "]}";
}

// Every bar ends in one whole-note chord; the first bar holds harmoniesInFirstBar Harmony elements
// named C0, C1 and so on, the others one each.
QByteArray scoreWithBars(int count, int harmoniesInFirstBar = 1)
{
    QByteArray bars;
    for (int i = 0; i < count; ++i) {
        bars += "<Measure><voice>";
        for (int h = 0; h < (i == 0 ? harmoniesInFirstBar : 1); ++h)
            bars += "<Harmony><name>C" + QByteArray::number(h) + "</name></Harmony>";
        bars += "<Chord><durationType>whole</durationType></Chord></voice></Measure>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><museScore><Score><Staff id=\"1\">" + bars +
           "</Staff></Score></museScore>";
}

class OversizedSources : public testing::Test {
protected:
    QString folder() const { return m_dir.filePath(QStringLiteral("Song")); }
    QString chartPath() const { return QDir(folder()).filePath(QStringLiteral("chart.brizchart")); }
    // Writes the bytes under the project folder and returns the file URL to store in a project
    // field.
    QUrl put(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(folder()).filePath(name);
        writeFile(path, bytes);
        return QUrl::fromLocalFile(path);
    }
    BrizProject project() const
    {
        BrizProject project;
        project.title = QStringLiteral("Song");
        project.folderURL = QUrl::fromLocalFile(folder());
        return project;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(OversizedSources, aSongBeyondWhatAChartHoldsIsRefusedAsTooLargeAndNothingIsWritten)
{
    const ScopedSourceLimits limits(smallLimits());
    struct Case {
        const char *what;
        std::function<void(BrizProject &)> sources;
        ChartSizeError::Part part;
    };
    // 33 beats is one over 32. Eight beats fit, but the 9-bar score needs 9 bars. 1000 bpm over
    // 1e308 s asks for far more than 8 bars. Five harmonies top 4 per bar. The chords file has 33
    // untimed lines, one more than 8 bars of 4 slots. 300 beats at 0.5 s run past 1024 bytes, 513
    // bytes exceed 512, and the score plus 8192 blanks exceeds 8192 bytes.
    const Case cases[] = {
        {"tempo file with more beats than a chart holds",
         [&](BrizProject &p) { p.metroURL = put(QStringLiteral("m.json"), tempoWithBeats(33, 0.001)); },
         ChartSizeError::Part::beats},
        {"tempo file whose beats fit exactly, padded by a score with more bars",
         [&](BrizProject &p) {
             p.metroURL = put(QStringLiteral("m.json"), tempoWithBeats(8, 0.5));
             p.mscxURL = put(QStringLiteral("s.mscx"), scoreWithBars(9));
         },
         ChartSizeError::Part::bars},
        {"fast tempo over an endless duration",
         [&](BrizProject &p) {
             p.bpm = 1000;
             p.duration = 1e308;
             p.chordsURL = put(QStringLiteral("c.txt"), "0 C\n");
         },
         ChartSizeError::Part::bars},
        {"score bar with more chords than a bar holds",
         [&](BrizProject &p) { p.mscxURL = put(QStringLiteral("s.mscx"), scoreWithBars(2, 5)); },
         ChartSizeError::Part::chordsInBar},
        {"chords file piling chords into one bar",
         [&](BrizProject &p) {
             p.chordsURL = put(QStringLiteral("c.txt"), "C\nD\nE\nF\nG\nA\nB\nC\nD\nE\nF\nG\nA\nB\nC\nD\nE\nF"
                                                        "\nG\nA\nB\nC\nD\nE\nF\nG\nA\nB\nC\nD\nE\nF\nG\n");
         },
         ChartSizeError::Part::chordsInBar},
        {"tempo file over its cap",
         [&](BrizProject &p) { p.metroURL = put(QStringLiteral("m.json"), tempoWithBeats(300, 0.5)); },
         ChartSizeError::Part::file},
        {"chords file over its cap",
         [&](BrizProject &p) { p.chordsURL = put(QStringLiteral("c.txt"), QByteArray(513, 'C')); },
         ChartSizeError::Part::file},
        {"score over its cap, beside a good tempo file",
         [&](BrizProject &p) {
             p.metroURL = put(QStringLiteral("m.json"), tempoWithBeats(8, 0.5));
             p.mscxURL = put(QStringLiteral("s.mscx"), scoreWithBars(3) + QByteArray(8192, ' '));
         },
         ChartSizeError::Part::file},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder so that files from the previous case cannot affect
        // it.
        QDir(folder()).removeRecursively();
        BrizProject p = project();
        c.sources(p);
        // The listing taken before loading proves afterwards that the refusal neither wrote nor
        // removed a source file.
        const QStringList sourcesBefore = QDir(folder()).entryList(QDir::Files);
        try {
            ChartDocumentStore::loadOrCreate(p);
            ADD_FAILURE() << "accepted";
        } catch (const ChartSizeError &error) {
            EXPECT_EQ(error.part(), c.part);
            EXPECT_TRUE(error.text().contains(QStringLiteral("too large"))) << error.text().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(chartPath()));
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), sourcesBefore);
    }
}

TEST_F(OversizedSources, sourcesAtTheBoundStillMakeAChart)
{
    const ScopedSourceLimits limits(smallLimits());
    BrizProject p = project();
    // 32 beats 0.5 s apart fill exactly 8 bars of 4. The four chords from 0 to 1.5 s all fall in
    // the first bar, meeting the per-bar cap of 4.
    p.metroURL = put(QStringLiteral("m.json"), tempoWithBeats(32, 0.5));
    p.chordsURL = put(QStringLiteral("c.txt"), "0 C\n0.5 D\n1 E\n1.5 F\n");
    const std::optional<ChartDocument> document = ChartDocumentStore::loadOrCreate(p);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->measures.size(), 8u);
    EXPECT_EQ(document->sync.beats.size(), 32u);
    EXPECT_EQ(document->measures.front().chords.size(), 4u);
    EXPECT_TRUE(QFileInfo::exists(chartPath()));
}

TEST_F(OversizedSources, onlyTheBarsOfTheFirstStaffCountForAScore)
{
    const ScopedSourceLimits limits(smallLimits());
    // Two staves of six bars: twelve bars in the file, six in the chart.
    QByteArray score = scoreWithBars(6);
    // Cuts from "<Staff" through the end of "</Staff>" (8 characters) and pastes the copy before
    // "</Score>" with id 2.
    const QByteArray staff =
        score.mid(score.indexOf("<Staff"), score.indexOf("</Staff>") + 8 - score.indexOf("<Staff"));
    score.insert(score.indexOf("</Score>"), QByteArray(staff).replace("id=\"1\"", "id=\"2\""));
    const ChartDocument document =
        MSCXChartCodec::readBytes(score, QStringLiteral("s.mscx"), QString(), QString());
    EXPECT_EQ(document.measures.size(), 6u);
}

// A score that is not well-formed shows what the count before parsing sees: too many bars are
// refused as too large, anything else reaches the parser and fails there.
TEST_F(OversizedSources, theBarsAreCountedBeforeTheScoreIsParsed)
{
    const ScopedSourceLimits limits(smallLimits());
    const auto bars = [](const char *tag, int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += tag;
        return text;
    };
    const struct {
        const char *name;
        QByteArray score;
        bool tooLarge;
    } cases[] = {
        {"nine bars", "<Score><Staff>" + bars("<Measure>", 9), true},
        {"eight bars", "<Score><Staff>" + bars("<Measure>", 8), false},
        {"tags with attributes, line ends and no content",
         "<Score><Staff>" + bars("<Measure n='1'>", 3) + bars("<Measure\n>", 3) + bars("<Measure/>", 3),
         true},
        {"other names that begin alike", "<Score><Staff>" + bars("<MeasureX>", 9) + bars("<Measures>", 9),
         false},
        {"bars after the first staff",
         "<Score><Staff>" + bars("<Measure>", 5) + "</Staff><Staff>" + bars("<Measure>", 5), false},
        {"text before the first bar",
         "<Score><Style>Measure M <M /Staff</Style><Staff>" + bars("<Measure>", 9), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MSCXChartCodec::readBytes(c.score, QStringLiteral("s.mscx"), QString(), QString());
            ADD_FAILURE() << "read a score that is not well-formed";
        } catch (const ChartSizeError &) {
            EXPECT_TRUE(c.tooLarge);
        } catch (const std::exception &) {
            EXPECT_FALSE(c.tooLarge);
        }
    }
}

TEST_F(OversizedSources, savingAChartLargerThanAChartMayBeLeavesTheFileAsItWas)
{
    BrizProject p = project();
    p.bpm = 120;
    p.duration = 4;
    p.chordsURL = put(QStringLiteral("c.txt"), "0 C\n");
    const std::optional<ChartDocument> saved = ChartDocumentStore::loadOrCreate(p);
    ASSERT_TRUE(saved);
    const QByteArray before = fileBytes(chartPath());

    // Installed only after the first save, so the chart on disk was written under the default
    // limits.
    const ScopedSourceLimits limits(smallLimits());
    ChartDocument grown = *saved;
    // Nine measures are one over the 8-bar cap.
    grown.measures.resize(9);
    EXPECT_THROW(ChartDocumentStore::save(grown, QUrl::fromLocalFile(chartPath())), ChartSizeError);
    EXPECT_EQ(fileBytes(chartPath()), before);
    EXPECT_FALSE(QFileInfo::exists(chartPath() + QStringLiteral(".bak")));
}

TEST_F(OversizedSources, eachReaderRefusesAFileJustOverItsRealCapByItsSize)
{
    const SourceLimits &limits = SourceLimits::current();
    // Resizing an empty file gives one of the wanted size filled with zero bytes, without writing
    // its content.
    const auto sparse = [&](const QString &name, qint64 size) {
        const QString path = QDir(folder()).filePath(name);
        QDir().mkpath(folder());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return path;
    };
    EXPECT_EQ(limits.tempoFileBytes, 32 * 1024 * 1024);
    EXPECT_EQ(limits.chordsFileBytes, 8 * 1024 * 1024);
    EXPECT_EQ(limits.scoreFileBytes, 64 * 1024 * 1024);

    // One byte over each default cap, and the error reason states the cap in MB.
    const QString tempo = sparse(QStringLiteral("big Metro.json"), limits.tempoFileBytes + 1);
    try {
        BeatGridBuilder::load(QUrl::fromLocalFile(tempo), std::nullopt, std::nullopt);
        ADD_FAILURE() << "tempo file read";
    } catch (const ChartFileError &error) {
        EXPECT_TRUE(error.reason().contains(QStringLiteral("32 MB"))) << error.text().toStdString();
    }

    const QString chords = sparse(QStringLiteral("big Chords.txt"), limits.chordsFileBytes + 1);
    // The chords reader refuses by returning no text rather than by throwing.
    EXPECT_FALSE(ChordsFile::readText(chords));
    // At the cap itself the file is still read (NUL bytes are valid text).
    QFile(chords).resize(limits.chordsFileBytes);
    EXPECT_TRUE(ChordsFile::readText(chords));

    const QString score = sparse(QStringLiteral("big.mscx"), limits.scoreFileBytes + 1);
    try {
        MSCXChartCodec::read(QUrl::fromLocalFile(score), QString(), QString());
        ADD_FAILURE() << "score read";
    } catch (const ChartFileError &error) {
        EXPECT_TRUE(error.reason().contains(QStringLiteral("64 MB"))) << error.text().toStdString();
    }
}
