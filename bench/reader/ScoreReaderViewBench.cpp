// The reader screen's hot paths. One playback tick with 2,000 beats and 20 section boxes: the
// position change, the sounding beat and the page view's update (target under 0.5 ms on the main
// thread; the cursor moves only when the beat changes). Page rendering of the engine's score at
// the fitted width of a 1280-point window, two pages side by side, whole and in the bands the view
// asks for (target: mean under 25 ms a page, off the main thread in the application).
#include "BenchQuick.h"
#include "EngineScoreFile.h"

#include "chart/ChartDocumentStore.h"
#include "core/UuidText.h"
#include "playback/PracticePlayer.h"
#include "reader/PDFPageRenderer.h"
#include "reader/PDFScoreFile.h"
#include "reader/ScorePageView.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreSectionsModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace brisola;

namespace {

// A player whose position the benchmark moves, as the 30 Hz timer would.
class SteppedPlayer final : public PracticePlayer {
public:
    bool isPlaying() const override { return true; }
    double currentTime() const override { return m_time; }
    double duration() const override { return 1000; }
    bool clickEnabled() const override { return true; }
    float pitch() const override { return 0; }
    QString errorMessage() const override { return {}; }
    void load(const QString &, const std::vector<PracticeBeat> &, const std::vector<double> &) override {}
    void play() override {}
    void pause() override {}
    void stop(bool) override {}
    void seek(double seconds) override { step(seconds); }
    void setLoop(std::optional<TimeRange>) override {}
    void updateBeats(const std::vector<PracticeBeat> &, const std::vector<double> &) override {}
    void setClickEnabled(bool) override {}
    void setPitch(float) override {}
    void step(double seconds)
    {
        m_time = seconds;
        emit currentTimeChanged();
    }

private:
    double m_time = 0;
};

QString writeScore(const QTemporaryDir &dir, int bars)
{
    return bench::writeEngineScore(dir.filePath(QStringLiteral("score%1.pdf").arg(bars)), bars);
}

// Whether the ticks moved the cursor over laid-out beat boxes.
bool playbackTick(const QTemporaryDir &dir)
{
    const int bars = bench::sized(500, 8);
    const QString path = writeScore(dir, bars);
    BrizProject project;
    project.folderURL = QUrl::fromLocalFile(dir.path());
    project.audioURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("song.wav")));
    ChartDocument document;
    document.metadata.createdAt = document.metadata.updatedAt = QDateTime::currentDateTimeUtc();
    document.sync.source = ChartSyncMap::Source::detectedBeats;
    for (int bar = 0; bar < bars; ++bar) {
        ChartMeasure measure;
        for (int b = 0; b < 4; ++b)
            document.sync.beats.push_back({newUuid(), measure.id, b, 0.5 * (bar * 4 + b), b == 0});
        document.measures.push_back(measure);
    }
    ChartDocumentStore::save(document, ChartDocumentStore::documentURL(project));

    auto player = std::make_unique<SteppedPlayer>();
    SteppedPlayer *stepped = player.get();
    ScorePlaybackModel model(project, std::move(player));
    const std::vector<ResolvedChartBeat> &beats = model.beats();
    ScoreSectionsModel sections;
    sections.setProject(project);
    for (int i = 0, count = bench::sized(20, 1); i < count; ++i) {
        sections.setVisiblePlacement({i % 10, QRectF(60, 100 + 20 * i, 56, 24)});
        sections.setNewSectionTitle(QStringLiteral("Part %1").arg(i));
        sections.addSection();
    }
    ScorePageView view;
    view.setSize(QSizeF(1200, 800));
    view.setSections(&sections);
    view.setSource(QUrl::fromLocalFile(path));
    // The file is read off the main thread; the ticks are measured once its staves are known.
    while (view.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.setBeats(beats);
    int cursorMoves = 0;
    QObject::connect(&model, &ScorePlaybackModel::activeBeatChanged, &view, [&] {
        view.setActiveBeatIdText(model.activeBeatIdText());
        ++cursorMoves;
    });

    // 30 ticks a second through the whole song: most ticks keep the beat, one in 15 moves it.
    const int ticks = 30 * bench::sized(1000, 1);
    std::vector<double> times;
    times.reserve(ticks);
    QElapsedTimer clock;
    for (int i = 0; i < ticks; ++i) {
        clock.start();
        stepped->step(i / 30.0);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("playback tick, %zu beats, 20 sections: mean %.4f ms, median %.4f ms, worst %.4f ms "
                "(target under 0.5 ms); %d cursor moves over %zu beat boxes, laid out %d time(s)\n",
                beats.size(), sum / ticks, times[times.size() / 2], times.back(), cursorMoves,
                view.beatLocations().size(), view.layoutRuns());
    return cursorMoves > 0 && !view.beatLocations().empty();
}

// Whether every page was drawn.
bool pageRendering(const QTemporaryDir &dir)
{
    const QString path = writeScore(dir, bench::sized(120, 4));
    const std::vector<PDFPageGeometry> pages = PDFScoreFile::pages(path);
    if (pages.empty()) {
        std::fprintf(stderr, "reader_view_bench: the score's pages could not be read\n");
        return false;
    }
    // The reader's page frame in a 1280-point window: 24 padding each side, 1 inset, 12 padding
    // and a 12 gap between the two pages.
    const double available = 1280 - 2 * 24 - 2 - 2 * ScorePageView::pagePadding - ScorePageView::pageGap;
    const double scale = available / (2 * pages.front().displayedSize().width());
    // Whole, and in the bands of tileSize rows the view asks its helper for.
    PDFPageRenderer renderer;
    const auto inBands = [&](int page) {
        const QSizeF size = pages[static_cast<std::size_t>(page)].displayedSize() * scale;
        const int width = static_cast<int>(std::ceil(size.width()));
        const int height = static_cast<int>(std::ceil(size.height()));
        for (int y = 0; y < height; y += ScorePageView::tileSize) {
            const QRect band(0, y, width, std::min(ScorePageView::tileSize, height - y));
            if (renderer.renderRegion(path, path, page, scale, band).image.isNull())
                return false;
        }
        return true;
    };
    const std::pair<const char *, std::function<bool(int)>> ways[] = {
        {"whole",
         [&](int page) { return !ScorePageView::renderPageImage(path, path, page, scale).isNull(); }},
        {"in bands", inBands},
    };
    bool all = true;
    for (const auto &[way, render] : ways) {
        double sum = 0;
        double worst = 0;
        int rendered = 0;
        const int rounds = bench::sized(3, 1);
        for (int round = 0; round < rounds; ++round) {
            for (int page = 0; page < static_cast<int>(pages.size()); ++page) {
                QElapsedTimer clock;
                clock.start();
                const bool drawn = render(page);
                const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                if (!drawn)
                    continue;
                sum += ms;
                worst = std::max(worst, ms);
                ++rendered;
            }
        }
        std::printf("page rendering %s, engine score, %zu pages at %.3f px/pt (%.0f px wide): mean %.2f ms, "
                    "worst %.2f ms a page (target mean under 25 ms, off the main thread)\n",
                    way, pages.size(), scale, pages.front().displayedSize().width() * scale,
                    sum / std::max(rendered, 1), worst);
        all = all && rendered == rounds * static_cast<int>(pages.size());
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const bool ticked = playbackTick(dir);
    const bool rendered = pageRendering(dir);
    return ticked && rendered ? 0 : 1;
}
