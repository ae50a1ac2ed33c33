// Chart source figures: reading a 500-measure score into a chart against pugixml's bare parse of
// the same file in CPU time (target: within 3x), and loadOrCreate of a five-minute song from its score, tempo
// file and chords file (target: under 50 ms).

#include "QuickBenchmarks.h"

#include "chart/ChartDocumentStore.h"
#include "chart/MSCXChartCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <time.h>

using namespace brisola;

namespace {

const char *const roots[] = {"14", "17", "12", "15", "16", "18"};
const char *const names[] = {"", "m7", "7", "maj7", "m", "sus4"};

// An engine-like score: a part definition, a header frame, then bars of four quarter notes with a
// Harmony every two beats and a lyric on every note.
QByteArray score(int measureCount)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<museScore version=\"4.20\">\n<Score>\n"
                     "<Style><chordSymbolAFontFace>Sora</chordSymbolAFontFace>"
                     "<defaultFontFace>Sora</defaultFontFace></Style>\n"
                     "<Part id=\"1\"><Staff id=\"1\"><StaffType group=\"pitched\"/></Staff></Part>\n"
                     "<Staff id=\"1\">\n<VBox><height>10</height><Text><text>Title</text></Text></VBox>\n";
    for (int m = 0; m < measureCount; ++m) {
        xml += "<Measure>\n  <voice>\n";
        if (m == 0)
            xml += "    <TimeSig><sigN>4</sigN><sigD>4</sigD></TimeSig>\n";
        if (m % 8 == 0)
            xml += "    <RehearsalMark><text>A</text></RehearsalMark>\n";
        for (int beat = 0; beat < 4; ++beat) {
            if (beat % 2 == 0) {
                const int k = (m * 2 + beat / 2) % 6;
                xml += QByteArray("    <Harmony><root>") + roots[k] + "</root><name>" + names[k] +
                       "</name></Harmony>\n";
            }
            xml += "    <Chord>\n      <durationType>quarter</durationType>\n"
                   "      <Lyrics><syllabic>single</syllabic><text>la</text></Lyrics>\n"
                   "      <Note><pitch>60</pitch><tpc>14</tpc></Note>\n    </Chord>\n";
        }
        xml += "  </voice>\n";
        if (m % 4 == 3)
            xml += "  <LayoutBreak><subtype>line</subtype></LayoutBreak>\n";
        xml += "</Measure>\n";
    }
    xml += "</Staff>\n</Score>\n</museScore>\n";
    return xml;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

struct Project {
    QTemporaryDir dir;
    BrizProject record;

    Project()
    {
        const QString folder = dir.path();
        // Five minutes at 120 BPM: 150 bars of 4/4, 600 beats, a chord every two beats.
        write(folder + "/Song.mscx",
              score(150).replace("<Harmony>", "<Dummy>").replace("</Harmony>", "</Dummy>"));
        QByteArray metro = "{\"initial\":{\"duration\":300.0,\"beats\":[";
        for (int i = 0; i < 600; ++i)
            metro += (i ? "," : "") + QByteArray("{\"t\":") + QByteArray::number(0.25 + 0.5 * i) + "}";
        metro += "],\"downbeats\":[{\"t\":0.25}],\"time_signatures\":[{\"signature\":\"4/4\",\"t\":0.25}]}}";
        write(folder + "/Song Metro.json", metro);
        QByteArray chords;
        for (int i = 0; i < 300; ++i)
            chords += QByteArray::number(0.25 + 1.0 * i, 'f', 2) + " " + names[i % 6] + "\n";
        write(folder + "/Song Chords.txt", chords.replace(" \n", " Am\n"));
        record.title = "Song";
        record.artist = "Band";
        record.bpm = 120;
        record.duration = 300;
        record.folderURL = QUrl::fromLocalFile(folder);
        record.mscxURL = QUrl::fromLocalFile(folder + "/Song.mscx");
        record.metroURL = QUrl::fromLocalFile(folder + "/Song Metro.json");
        record.chordsURL = QUrl::fromLocalFile(folder + "/Song Chords.txt");
    }
};

QString scoreFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("Long.mscx");
        write(file, score(bench::sized(500, 4)));
        return file;
    }();
    return path;
}

// CPU milliseconds of this thread per call of `work`, over a short round of calls. CPU time, not
// elapsed time: on a shared machine the elapsed time of a round depends on what else runs.
template <typename Work> double roundMilliseconds(Work &&work)
{
    const int calls = bench::sized(5, 1);
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
    };
    const double start = now();
    for (int i = 0; i < calls; ++i)
        work();
    return (now() - start) / calls;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

struct ScoreReadFigure {
    double readMilliseconds;
    double parseMilliseconds;
};

// The score read against the bare parse of the same file, in alternating rounds compared by their
// medians, so that both meet the same machine and the same state of the allocator and caches.
ScoreReadFigure scoreRead()
{
    const QUrl url = QUrl::fromLocalFile(scoreFile());
    const QByteArray path = QFile::encodeName(scoreFile());
    std::vector<double> reads;
    std::vector<double> parses;
    for (int round = 0, rounds = bench::sized(101, 1); round < rounds; ++round) {
        parses.push_back(roundMilliseconds([&] {
            pugi::xml_document xml;
            benchmark::DoNotOptimize(
                xml.load_file(path.constData(), pugi::parse_full | pugi::parse_ws_pcdata));
        }));
        reads.push_back(roundMilliseconds([&] {
            ChartDocument document = MSCXChartCodec::read(url, "Song", "Band");
            benchmark::DoNotOptimize(document);
        }));
    }
    return {median(reads), median(parses)};
}

void loadOrCreateFiveMinutes(benchmark::State &state)
{
    Project project;
    const QString chart = project.dir.filePath("chart.brizchart");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(chart);
        QFile::remove(chart + ".bak");
        state.ResumeTiming();
        auto document = ChartDocumentStore::loadOrCreate(project.record);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(loadOrCreateFiveMinutes)->Unit(benchmark::kMillisecond);

class FigureReporter : public bench::Reporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        bench::Reporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.time_unit == benchmark::kMillisecond)
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.brisola.mac.ChartDocument.debug=false"));
    const ScoreReadFigure score = scoreRead();
    const double ratio = score.readMilliseconds / score.parseMilliseconds;
    std::printf("MSCX score of 500 measures into a chart: %.2fx pugixml's bare parse of the file (CPU time, "
                "median of alternating rounds: %.2f ms against %.2f ms) (target <= 3x) %s\n",
                ratio, score.readMilliseconds, score.parseMilliseconds, ratio <= 3.0 ? "OK" : "OVER");
    FigureReporter reporter;
    const int status = bench::runBenchmarks(argc, argv, &reporter);
    const auto &ms = reporter.milliseconds;
    if (ms.count("loadOrCreateFiveMinutes")) {
        const double figure = ms.at("loadOrCreateFiveMinutes");
        std::printf(
            "loadOrCreate of a five-minute song (score, tempo, chords): %.2f ms (target < 50 ms) %s\n",
            figure, figure < 50.0 ? "OK" : "OVER");
    }
    return status;
}
