// Chart model figures: the document codec against a bare parse + dump of the same text with the
// same JSON library (target: within 3x), and beat resolution of a long chart (target: under 1 ms).

#include "QuickBenchmarks.h"

#include "chart/ChartDocumentCodec.h"

#include <QTimeZone>

#include <cstdio>
#include <map>
#include <string>

using namespace brisola;

namespace {

// Each measure starts 2 s after the last, with four half-second beats shifted by 0, 13 or 26 ms in
// turn, so beat times are not an exact grid; e.g. measure index 4 starts at 10.0 and its beats
// fall at 10.013, 10.513, 11.013 and 11.513.
ChartDocument longChart(int measureCount, int anchorEvery)
{
    ChartDocument document;
    // Fixed timestamps keep the metadata the same on every call, so every encode of the chart sees
    // the same input.
    const QDateTime now(QDate(2025, 3, 1), QTime(18, 20, 5), QTimeZone::utc());
    document.metadata = {QStringLiteral("Long Song"), QStringLiteral("Band"), now, now};
    document.sync.source = ChartSyncMap::Source::detectedDownbeats;
    // Four pre-roll beats at 0 to 1.5 s fill the time before the first measure at 2.0 s.
    document.sync.preRollBeatTimes = {0.0, 0.5, 1.0, 1.5};
    document.sections = std::vector<ChartSection>{};
    for (int i = 0; i < measureCount; ++i) {
        ChartMeasure measure;
        measure.number = i + 1;
        measure.sourceIndex = i;
        measure.chords = {{newUuid(), 0, QStringLiteral("Am7")}, {newUuid(), 2.5, QStringLiteral("D/F#")}};
        measure.annotations = {{newUuid(), ChartAnnotation::Kind::smallText, 1, QStringLiteral("la")}};
        measure.setRhythm(ChartBeatRhythm::eighths, 2);
        const double start = 2.0 + 2.0 * i;
        for (int beat = 0; beat < 4; ++beat)
            document.sync.beats.push_back(
                {newUuid(), measure.id, beat, start + 0.5 * beat + 0.013 * (i % 3), beat == 0});
        // An anchorEvery of zero or less adds no anchors; with 50, anchors fall at measure indices
        // 0, 50, 100, and index 50's sits at 102.0 + 0.05 × 1 = 102.05 s.
        if (anchorEvery > 0 && i % anchorEvery == 0)
            document.sync.anchors.push_back({measure.id, start + 0.05 * (i % 7)});
        // Starts a section on measure indices 0, 16, 32 and so on.
        if (i % 16 == 0)
            document.sections->push_back({newUuid(), measure.id, QStringLiteral("Verse")});
        document.measures.push_back(std::move(measure));
    }
    return document;
}

// Encode and decode both run inside the timed loop, so the figure is the round trip that main
// compares with bareParseAndDump.
void codecRoundTrip(benchmark::State &state)
{
    const ChartDocument document = longChart(1000, 50);
    for (auto _ : state) {
        const QByteArray text = ChartDocumentCodec::encode(document);
        ChartDocument back = ChartDocumentCodec::decode(text);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(codecRoundTrip)->Unit(benchmark::kMillisecond);

void bareParseAndDump(benchmark::State &state)
{
    // The codec's own output is the baseline's input, so both benchmarks handle the same JSON
    // text.
    const QByteArray text = ChartDocumentCodec::encode(longChart(1000, 50));
    for (auto _ : state) {
        const nlohmann::json parsed = nlohmann::json::parse(text.constBegin(), text.constEnd());
        std::string dumped = parsed.dump(2);
        benchmark::DoNotOptimize(dumped);
    }
}
BENCHMARK(bareParseAndDump)->Unit(benchmark::kMillisecond);

void resolvedBeats2000(benchmark::State &state)
{
    // With an anchor every 25 measures, the 2000-measure chart carries 80 anchors.
    const ChartDocument document = longChart(2000, 25);
    for (auto _ : state) {
        auto beats = document.sync.resolvedBeats(document.measures);
        benchmark::DoNotOptimize(beats);
    }
}
BENCHMARK(resolvedBeats2000)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the figures can be compared at the end.
class FigureReporter : public bench::Reporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        bench::Reporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Only iteration runs are kept, not aggregates; a later run with the same name
            // replaces the earlier one.
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() * 1e-9 * multiplier(run.time_unit);
        }
    }

private:
    // Gives the factor to nanoseconds: 4 ms becomes 4 × 1e6 × 1e-9 = 0.004 s, and an unlisted unit
    // is taken as nanoseconds already.
    static double multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    FigureReporter reporter;
    const int status = bench::runBenchmarks(argc, argv, &reporter);
    const auto &s = reporter.seconds;
    // Either figure may be absent when a benchmark filter skips it, so each line prints only when
    // its figures exist.
    if (s.count("codecRoundTrip") && s.count("bareParseAndDump")) {
        const double ratio = s.at("codecRoundTrip") / s.at("bareParseAndDump");
        std::printf("chart codec encode+decode of 1000 measures: %.2fx a bare parse+dump (target <= 3x) %s\n",
                    ratio, ratio <= 3.0 ? "OK" : "OVER");
    }
    if (s.count("resolvedBeats2000")) {
        const double ms = s.at("resolvedBeats2000") * 1e3;
        std::printf("resolvedBeats for 2000 measures with anchors: %.3f ms (target < 1 ms) %s\n", ms,
                    ms < 1.0 ? "OK" : "OVER");
    }
    // The targets never change the exit status; it is non-zero only when a benchmark reported an
    // error or none ran.
    return status;
}
