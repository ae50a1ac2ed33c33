// Lays out and renders the page of a 300-measure chart. Targets: layout under 5 ms, page text
// under 10 ms once the fonts are cached. With --write-pages DIR it also writes the sample chart's
// editable and sheet pages there, for looking at them in a browser.
#include "QuickBenchmarks.h"
#include "SampleCharts.h"
#include "chart/BrizProject.h"
#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"
#include "render/FontLoader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

using namespace brisola;

namespace {

ChartDocument chart300()
{
    ChartDocument doc = samples::songChart(13); // 312 measures
    doc.measures.resize(300);
    return doc;
}

void BM_Layout(benchmark::State &state)
{
    const ChartDocument doc = chart300();
    const ChartA4Heading heading(doc, BrizProject());
    const auto width = ChartA4Layout::chordFontWidth();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChartA4Layout::make(doc, heading, {595.28, 841.89}, width));
}

void BM_PageText(benchmark::State &state)
{
    const ChartDocument doc = chart300();
    const ChartA4Layout layout =
        ChartA4Layout::make(doc, ChartA4Heading(doc, BrizProject()), {595.28, 841.89});
    const auto sections = doc.sectionTitles();
    ChartHTMLRenderer::assets(); // fonts read and encoded once per process
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString page = ChartHTMLRenderer::page(layout, state.range(0) != 0, sections);
        bytes = page.toUtf8().size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["page_bytes"] = double(bytes);
}

BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageText)->Arg(0)->Arg(1)->ArgName("editable")->Unit(benchmark::kMillisecond);

void writePages(const QString &dir)
{
    QDir().mkpath(dir);
    const ChartDocument doc = samples::songChart();
    const ChartA4Layout layout =
        ChartA4Layout::make(doc, ChartA4Heading(doc, BrizProject()), {595.28, 841.89});
    for (const bool editable : {true, false}) {
        QFile file(dir + (editable ? "/chart-editable.html" : "/chart-sheet.html"));
        if (file.open(QIODevice::WriteOnly))
            file.write(ChartHTMLRenderer::page(layout, editable, doc.sectionTitles()).toUtf8());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QGuiApplication app(argc, argv);
    FontLoader::registerBrandFonts();
    const QStringList args = app.arguments();
    const qsizetype write = args.indexOf("--write-pages");
    if (write >= 0 && write + 1 < args.size()) {
        writePages(args.at(write + 1));
        return 0;
    }
    return bench::runBenchmarks(argc, argv);
}
