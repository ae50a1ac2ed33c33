// Chart editor figures: one edit on a 300-bar chart with its layout, beats and signature (target:
// under 10 ms); the autosave write of that chart (target: under 20 ms); one playing-beat lookup on
// 2,000 bars (target: under 0.1 ms, read 30 times a second while playing); one 30 Hz tick while
// a 300-bar chart plays, from the player's change through the lit beat pushed to the chart page's
// controller (target: under 2 ms of main-thread time, and no page reload).

#include "QuickBenchmarks.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "playback/PracticePlayer.h"
#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"
#include "render/output/web/ChartWebViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWebEngineProfile>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

using namespace brisola;

namespace {

// A player that only keeps a position: the figures are the model's own.
class StillPlayer final : public PracticePlayer {
    Q_OBJECT

public:
    double position = 0;
    bool isPlaying() const override { return false; }
    double currentTime() const override { return position; }
    double duration() const override { return 0; }
    bool clickEnabled() const override { return true; }
    float pitch() const override { return 0; }
    QString errorMessage() const override { return {}; }
    void load(const QString &, const std::vector<PracticeBeat> &, const std::vector<double> &) override {}
    void play() override {}
    void pause() override {}
    void stop(bool) override {}
    void seek(double seconds) override { position = seconds; }
    void setLoop(std::optional<TimeRange>) override {}
    void updateBeats(const std::vector<PracticeBeat> &, const std::vector<double> &) override {}
    void setClickEnabled(bool) override {}
    void setPitch(float) override {}
};

// Bars of four beats at 120 bpm, two chords a bar, a section every eight bars.
ChartDocument songChart(int bars)
{
    ChartDocument document;
    document.metadata.title = QStringLiteral("Long Song");
    document.metadata.createdAt = QDateTime::currentDateTimeUtc();
    document.metadata.updatedAt = document.metadata.createdAt;
    document.sync.source = ChartSyncMap::Source::detectedDownbeats;
    std::vector<ChartSection> sections;
    const QString symbols[] = {QStringLiteral("Am7"), QStringLiteral("D7"), QStringLiteral("Gmaj7"),
                               QStringLiteral("C#m7b5")};
    for (int m = 0; m < bars; ++m) {
        ChartMeasure measure;
        measure.number = m + 1;
        measure.chords = {ChartChord{newUuid(), 0, symbols[m % 4]},
                          ChartChord{newUuid(), 2, symbols[(m + 1) % 4]}};
        document.measures.push_back(measure);
        for (int b = 0; b < 4; ++b)
            document.sync.beats.push_back(ChartBeat{newUuid(), measure.id, b, 0.5 * (4 * m + b), b == 0});
        if (m % 8 == 0)
            sections.push_back(ChartSection{newUuid(), measure.id, QStringLiteral("PART %1").arg(m / 8 + 1)});
    }
    document.sections = sections;
    return document;
}

struct OpenChart {
    QTemporaryDir dir;
    BrizProject project;
    StillPlayer *player = nullptr;
    std::unique_ptr<ChartEditorViewModel> editor;

    explicit OpenChart(int bars)
    {
        project.id = dir.path();
        project.folderURL = QUrl::fromLocalFile(dir.path());
        project.key = QStringLiteral("G");
        ChartDocumentStore::save(songChart(bars), ChartDocumentStore::documentURL(project));
        auto still = std::make_unique<StillPlayer>();
        player = still.get();
        editor = std::make_unique<ChartEditorViewModel>(project, std::move(still), nullptr);
    }
};

void BM_Edit(benchmark::State &state)
{
    OpenChart chart(300);
    const QUuid bar = chart.editor->document()->measures[150].id;
    for (auto _ : state)
        chart.editor->toggleBreak(bar);
    chart.editor->close();
}

void BM_AutosaveWrite(benchmark::State &state)
{
    OpenChart chart(300);
    const ChartDocument document = *chart.editor->document();
    const QUrl location = ChartDocumentStore::documentURL(chart.project);
    for (auto _ : state)
        ChartDocumentStore::save(document, location);
}

void BM_ActiveBeat(benchmark::State &state)
{
    OpenChart chart(bench::sized(2000, 8));
    double t = 0;
    for (auto _ : state) {
        chart.player->position = t;
        benchmark::DoNotOptimize(chart.editor->activeBeat());
        t = t > 3990 ? 0 : t + 1.37;
    }
}

// The screen's bindings in C++: the model's playing beat feeds the controller, which pushes it to
// the loaded page by script on the next turn of the loop.
void BM_PlayingTick(benchmark::State &state)
{
    OpenChart chart(300);
    QQuickWebEngineProfile profile;
    profile.setOffTheRecord(true);
    ChartWebViewController controller;
    controller.attachProfile(&profile);
    int reloads = 0;
    int scripts = 0;
    QObject::connect(&controller, &ChartWebViewController::loadRequested, [&] { ++reloads; });
    QObject::connect(&controller, &ChartWebViewController::scriptRequested, [&] { ++scripts; });
    ChartEditorViewModel *editor = chart.editor.get();
    QObject::connect(editor, &ChartEditorViewModel::activeBeatChanged, &controller, [&] {
        controller.setLitMeasure(editor->property("activeMeasureID").toString());
        controller.setLitBeat(editor->property("activeBeatIndex").toInt());
    });
    controller.setPaneWidth(1200);
    controller.setLayout(editor->layoutValue());
    controller.setStructure(editor->structureSignature());
    QCoreApplication::processEvents();
    const QUrl page = controller.currentPage();
    controller.pageLoadFinished(true, page);
    QCoreApplication::processEvents();
    reloads = 0;
    scripts = 0;
    // Starts just before the second beat, so that even the shortest run moves the light.
    double t = 0.49;
    for (auto _ : state) {
        t = t > 590 ? 0 : t + 1.0 / 30;
        chart.player->position = t;
        emit chart.player->currentTimeChanged();
        QCoreApplication::processEvents();
    }
    if (reloads > 0 || scripts == 0)
        state.SkipWithError("the tick reloaded the page or pushed nothing to it");
    state.counters["reloads"] = reloads;
    state.counters["scripts"] = scripts;
}

} // namespace

BENCHMARK(BM_Edit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutosaveWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveBeat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayingTick)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    FontLoader::registerBrandFonts();
    return bench::runBenchmarks(argc, argv);
}

#include "EditorBenchmarks.moc"
