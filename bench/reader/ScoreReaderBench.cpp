// Staff-system detection over a 20-page score written by the analysis engine, per page (target
// under 10 ms a page), and the beat-box layout of 2,000 beats (target under 1 ms).
#include "ChartScore.h"
#include "QuickBenchmarks.h"

#include "reader/PDFBeatLayout.h"
#include "reader/PDFPageGeometry.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace brisola;

namespace {

// 9 systems of 4 bars on the first page and 10 on each further page: 20 pages.
constexpr int barsFor20Pages = 4 * (9 + 19 * 10);

// Times two reader paths on one PDF score that the analysis engine writes once into a temporary
// folder, shared by both benchmarks. Detection reads the score's staff systems on each iteration
// and reports the cost per page. Beat layout places 2,000 made-up beats onto those systems on each
// iteration.
const QString &scorePath()
{
    // Function statics: the folder and file are made on the first call and kept until exit, so
    // both benchmarks reuse one score and the returned path stays valid.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("score.pdf"));
        engine::ChartScore score;
        score.title = "Benchmark";
        score.bars.resize(bench::sized<std::size_t>(barsFor20Pages, 4));
        engine::writePdf(p.toStdString(), score);
        return p;
    }();
    return path;
}

void BM_DetectionPerPage(benchmark::State &state)
{
    const QString path = scorePath();
    const auto pages = static_cast<double>(PDFScoreFile::pages(path).size());
    std::size_t systems = 0;
    for (auto _ : state)
        systems = PDFScoreFile::systems(path).size();
    state.counters["pages"] = pages;
    state.counters["systems"] = static_cast<double>(systems);
    // The page count as an iteration-invariant rate, inverted, is reported as time per page rather
    // than pages per second.
    state.counters["per_page"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

void BM_BeatLayout2000(benchmark::State &state)
{
    const std::vector<PDFStaffSystem> systems = PDFScoreFile::systems(scorePath());
    std::vector<ResolvedChartBeat> beats;
    for (int bar = 0; bar < 500; ++bar) {
        const QUuid measure = newUuid();
        for (int i = 0; i < 4; ++i)
            beats.push_back({newUuid(), measure, i, 0.5 * static_cast<double>(beats.size()), i == 0});
    }
    std::size_t boxes = 0;
    for (auto _ : state) {
        auto locations = PDFBeatLayout::locations(systems, beats);
        boxes = locations.size();
        benchmark::DoNotOptimize(locations);
    }
    state.counters["beats"] = static_cast<double>(beats.size());
    state.counters["boxes"] = static_cast<double>(boxes);
}

} // namespace

BENCHMARK(BM_DetectionPerPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeatLayout2000)->Unit(benchmark::kMicrosecond);
int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
