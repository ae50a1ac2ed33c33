// The chart editor, the score reader and the stems studio opened on a transcription whose song is
// 20 minutes long, as the application opens them: each screen's QML view loaded by the workspace's
// inputs into a shown 1440x900 window under the workspace's top bar, the chart editor with its web
// page. The project is what the engine writes for such a song (600 bars: score, PDF, chords, tempo,
// four stems). Figures: the longest main-thread stall from the moment the screen is asked to open
// until it is playable and drawn, first and second open, and during 5 s of playback; the process's
// resident memory before, with the screen open and played, and after closing it.
// The score reader is opened on the same transcription: the workspace shows it for one without chart
// sources, which has no beats to play with. Run under a display (xvfb-run) to draw as the desktop
// does; names on the command line ("editor", "reader", "stems") choose the screens.
#include "BenchQuick.h"
#include "ChartScore.h"
#include "FakeEngineService.h"
#include "ProcessFigures.h"
#include "TranscriptionFiles.h"

#include "app/WebEngineWarmUp.h"
#include "editor/ChartEditorSession.h"
#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreReaderSession.h"
#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"
#include "stems/StemsStudioModel.h"
#include "stems/StemsStudioSession.h"
#include "ui/WorkspaceTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

using namespace brisola;
using namespace brisola::bench;

namespace {

constexpr double kStallTargetMs = 50;
constexpr double kMemoryTargetMB = 500;
// What the application held before opening the song in the measurement that set the target.
constexpr double kApplicationMB = 318;
constexpr double kBarSeconds = 2.0; // 4/4 at 120 BPM: 600 bars are the 20 minutes
// A quick run's song is just long enough to be decoded as long songs are, on a thread of its own.
int kBars = 600; // set in main

// The main thread's time on the CPU and its time waiting for one while runnable, from the kernel's
// scheduler statistics, in ns.
struct ThreadTimes {
    qint64 cpu = 0;
    qint64 waiting = 0;
};

ThreadTimes threadTimes()
{
    ThreadTimes times;
    if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long cpu = 0, waiting = 0;
        if (std::fscanf(file, "%lld %lld", &cpu, &waiting) == 2)
            times = {cpu, waiting};
        std::fclose(file);
    }
    return times;
}

struct Stall {
    // The longest gap, and what it was made of: the main thread's own CPU time, and its time
    // waiting for a CPU that other processes held (on a busy machine, not this program's doing).
    double wallMs = 0;
    double cpuMs = 0;
    double waitingMs = 0;
    // The longest gap less its waiting for a CPU: the stall this program made.
    double ownMs = 0;
};

// Gaps between ticks of a 1 ms timer: how long the main thread went without its event loop.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_stall = {};
        m_clock.start();
        m_last = 0;
        m_lastTimes = threadTimes();
        m_ticker.start();
    }
    Stall stop()
    {
        tick();
        m_ticker.stop();
        return m_stall;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const ThreadTimes times = threadTimes();
        const double wallMs = double(now - m_last) / 1e6;
        const double waitingMs = double(times.waiting - m_lastTimes.waiting) / 1e6;
        if (wallMs > m_stall.wallMs) {
            m_stall.wallMs = wallMs;
            m_stall.cpuMs = double(times.cpu - m_lastTimes.cpu) / 1e6;
            m_stall.waitingMs = waitingMs;
        }
        m_stall.ownMs = std::max(m_stall.ownMs, wallMs - waitingMs);
        m_last = now;
        m_lastTimes = times;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    ThreadTimes m_lastTimes;
    Stall m_stall;
};

// Lets the process settle before its memory is read; a quick run reads no figures.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(bench::sized(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

// The project folder the import writes for a song the engine found 600 bars of 4/4 in.
void writeProject(const QString &folder, const QString &title)
{
    engine::ChartScore score;
    score.title = title.toStdString();
    score.subtitle = "Key of C  \xC2\xB7  120 BPM";
    const char *const chords[][3] = {{"Cmaj7", "maj7", "14"}, {"Am7", "m7", "17"},      {"Dm7", "m7", "16"},
                                     {"G7", "7", "15"},       {"Em7", "m7", "18"},      {"A7", "7", "17"},
                                     {"Fmaj7", "maj7", "13"}, {"G7sus4", "7sus4", "15"}};
    QByteArray chordLines;
    score.bars.resize(kBars);
    for (int bar = 0; bar < kBars; ++bar) {
        // Two chords a bar in every other line, as a transcription of a song has them.
        const int perBar = (bar / 4) % 2 ? 2 : 1;
        for (int half = 0; half < perBar; ++half) {
            const auto &chord = chords[(bar * 2 + half) % 8];
            score.bars[std::size_t(bar)].chords.push_back(
                {half * 2, chord[0], std::atoi(chord[2]), chord[1], -1});
            chordLines += QByteArray::number(bar * kBarSeconds + half * kBarSeconds / 2, 'f', 3) + ' ' +
                          chord[0] + '\n';
        }
    }
    bench::writeTranscriptionFiles(folder, score, chordLines, kBarSeconds);
}

// The window the screens open in: the workspace's top bar over the loader, as the application's
// workspace frame lays them out.
constexpr const char *kWindow = R"(
import QtQuick
import QtQuick.Layouts
import Brisola.Ui

Window {
    id: window
    required property WorkspaceTools tools
    property alias screen: loader.item
    width: 1440
    height: 900
    visible: true
    color: Brand.canvas

    function open(url, inputs) { loader.setSource(url, inputs); }
    function close() { loader.setSource(""); }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        WorkspaceTopBar {
            Layout.fillWidth: true
            tools: window.tools
            outputSelection: "Chart"
        }
        Loader {
            id: loader
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
)";

struct Screen {
    QString name;
    QString url;
    // Whether the screen is playable and its view drawn, and the player it plays with.
    std::function<bool(QObject *view)> ready;
    std::function<void()> play;
    std::function<void()> renderBlock;
    std::function<bool()> playing;
};

struct Figures {
    Stall openStall;
    double readyMs = 0;
    Stall playStall;
    double beforeMB = 0;
    double openMB = 0;
    double playedMB = 0;
    double closedMB = 0;
    double playedFileMB = 0;
    double webMB = 0;
    bool ready = false;
    bool played = false;
};

class Bench {
public:
    Bench(QQuickWindow &window, QObject &root, ProjectStore &store, WorkspaceTools &tools,
          AudioOutputFactory &outputs, QString projectID)
        : m_window(window), m_root(root), m_store(store), m_tools(tools), m_outputs(outputs),
          m_projectID(std::move(projectID))
    {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { ++m_frames; }, Qt::DirectConnection);
    }

    Figures measure(const Screen &screen)
    {
        Figures figures;
        QThreadPool::globalInstance()->waitForDone();
        settle(200);
        figures.beforeMB = residentMB();

        StallMeter meter;
        QElapsedTimer clock;
        meter.start();
        QEventLoop loop;
        QTimer::singleShot(20, &loop, [&] {
            clock.start();
            const QVariantMap inputs{
                {QStringLiteral("projectID"), m_projectID},
                {QStringLiteral("store"), QVariant::fromValue<QObject *>(&m_store)},
                {QStringLiteral("tools"), QVariant::fromValue<QObject *>(&m_tools)},
                {QStringLiteral("audioOutputFactory"), QVariant::fromValue<QObject *>(&m_outputs)},
            };
            QMetaObject::invokeMethod(&m_root, "open", Q_ARG(QVariant, screen.url), Q_ARG(QVariant, inputs));
            loop.quit();
        });
        loop.exec();
        const auto view = [this] { return m_root.property("screen").value<QObject *>(); };
        // Drawn: a frame shown after the screen became ready.
        int readyFrames = -1;
        figures.ready = waitUntil(
            [&] {
                if (readyFrames < 0 && view() && screen.ready(view())) {
                    readyFrames = m_frames.load();
                    m_window.update();
                }
                return readyFrames >= 0 && m_frames.load() > readyFrames;
            },
            120000);
        figures.readyMs = double(clock.nsecsElapsed()) / 1e6;
        figures.openStall = meter.stop();
        figures.openMB = residentMB();

        // Five seconds of wall time, the output asking for 10 ms of sound every 10 ms.
        if (figures.ready)
            screen.play();
        meter.start();
        QTimer blocks;
        blocks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&blocks, &QTimer::timeout, [&] {
            if (figures.ready)
                screen.renderBlock();
        });
        blocks.start(10);
        QTimer::singleShot(bench::sized(5000, 100), &loop, &QEventLoop::quit);
        loop.exec();
        blocks.stop();
        figures.playStall = meter.stop();
        figures.played = figures.ready && screen.playing();
        figures.playedMB = residentMB();
        figures.playedFileMB = statusMB(QStringLiteral("self"), "RssFile:");
        figures.webMB = childrenMB();

        QMetaObject::invokeMethod(&m_root, "close");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        settle(500);
        figures.closedMB = residentMB();
        return figures;
    }

private:
    QQuickWindow &m_window;
    QObject &m_root;
    ProjectStore &m_store;
    WorkspaceTools &m_tools;
    AudioOutputFactory &m_outputs;
    QString m_projectID;
    std::atomic<int> m_frames{0};
};

void printHeader()
{
    std::printf("  %-20s %8s  %-22s %-22s  %s\n", "screen", "drawn", "stall opening, ms", "stall playing, ms",
                "resident MB: before → open → played (song adds) → closed; web-engine processes");
}

void print(const QString &name, const Figures &f)
{
    const auto stall = [](const Stall &s) {
        return QStringLiteral("%1 (%2 %3 %4)")
            .arg(s.ownMs, 0, 'f', 1)
            .arg(s.wallMs, 0, 'f', 0)
            .arg(s.cpuMs, 0, 'f', 0)
            .arg(s.waitingMs, 0, 'f', 0);
    };
    std::printf("  %-20s %6.0f ms  %-22s %-22s  %.0f → %.0f → %.0f (%+.0f) → %.0f; %.0f%s%s\n",
                qPrintable(name), f.readyMs, qPrintable(stall(f.openStall)), qPrintable(stall(f.playStall)),
                f.beforeMB, f.openMB, f.playedMB, f.playedMB - f.beforeMB, f.closedMB, f.webMB,
                f.ready ? "" : " — NEVER READY", f.played ? "" : " — NOT PLAYING");
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    kBars = bench::sized(600, int(PracticePlaybackEngine::kDecodeAtOnceSeconds / kBarSeconds) + 3);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    FontLoader::registerBrandFonts();

    QTemporaryDir dir;
    // "--write-project <library folder>" only writes the project there, to open it in the application.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype writeOnly = arguments.indexOf(QStringLiteral("--write-project"));
    const QString title = QStringLiteral("Long Song");
    const QString library = writeOnly > 0 && writeOnly + 1 < arguments.size()
                                ? arguments.at(writeOnly + 1)
                                : dir.filePath(QStringLiteral("Library"));
    const QString folder = QDir(library).filePath(QStringLiteral("long-song"));
    QDir().mkpath(folder + QStringLiteral("/Stems"));
    const QString mp3 = folder + QStringLiteral("/Long Song.mp3");
    const QString wav = folder + QStringLiteral("/Stems/stem.wav.source");
    const QString tone =
        QStringLiteral("sine=frequency=220:duration=%1:sample_rate=44100").arg(kBars * kBarSeconds);
    if (!run("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", tone, "-ac", "2", "-c:a",
                        "libmp3lame", "-b:a", "128k", mp3}) ||
        !run("ffmpeg",
             {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", tone, "-ac", "2", "-f", "wav", wav})) {
        std::fprintf(stderr, "screens_long_song_view_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    // The four stems are links to one file: the screens open them by name.
    for (const char *stem : {"vocals", "drums", "bass", "other"})
        QFile::link(wav, folder + QStringLiteral("/Stems/%1.wav").arg(QLatin1String(stem)));
    writeProject(folder, title);
    if (writeOnly > 0)
        return 0;

    ProjectStore::Options options;
    options.projectFoldersPath = dir.filePath(QStringLiteral("project-folders.json"));
    options.documentsFolder = dir.filePath(QStringLiteral("Documents"));
    ProjectStore store(ProjectScanner{library}, std::make_unique<test::FakeEngineService>(), options);
    store.reload();
    if (store.projects().size() != 1) {
        std::fprintf(stderr, "screens_long_song_view_bench: the library did not list the project\n");
        return 1;
    }
    const BrizProject project = store.projects().front();
    WorkspaceTools tools;
    AudioOutputFactory outputs(AudioOutputFactory::Kind::Manual);

    QQmlApplicationEngine engine;
    // The chart web view's module lies at the resource root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("tools"), QVariant::fromValue<QObject *>(&tools)}});
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    waitUntil([window] { return window->isExposed(); }, 10000);
    settle(500);
    const double baselineMB = residentMB();
    const double baselineWebMB = childrenMB();

    // What the application does once the workspace shows: the web engine started after a frame.
    WebEngineWarmUp warmUp;
    StallMeter warmUpMeter;
    warmUpMeter.start();
    warmUp.armAfterNextFrame(window);
    waitUntil([&] { return warmUp.hasRun(); }, 30000);
    QThreadPool::globalInstance()->waitForDone();
    settle(2000);
    const Stall warmUpStall = warmUpMeter.stop();
    const double warmedMB = residentMB();
    const double warmedWebMB = childrenMB();

    const auto block = [&outputs] {
        if (ManualOutput *output = outputs.lastManualOutput())
            output->render(AudioOutputFactory::kManualSampleRate / 100);
    };
    PracticePlaybackEngine *practice = nullptr;
    const auto practiceBlock = [&] {
        block();
        practice->updateCurrentTime();
        practice->graph().deliverEvents();
    };
    const Screen editor{
        QStringLiteral("chart editor"),
        QStringLiteral("qrc:/qt-project.org/imports/Brisola/Editor/ChartEditorView.qml"),
        [&](QObject *view) {
            auto *session = view->findChild<ChartEditorSession *>();
            practice = session && session->model()
                           ? qobject_cast<PracticePlaybackEngine *>(session->model()->player())
                           : nullptr;
            auto *page = view->findChild<QObject *>(QStringLiteral("chartWebView"));
            return practice && !practice->isLoading() && page && !page->property("loading").toBool();
        },
        [&] { practice->play(); },
        practiceBlock,
        [&] { return practice->isPlaying(); },
    };
    const Screen reader{
        QStringLiteral("score reader"),
        QStringLiteral("qrc:/qt-project.org/imports/Brisola/Reader/ScoreReaderView.qml"),
        [&](QObject *view) {
            auto *session = view->findChild<ScoreReaderSession *>();
            practice = session && session->playback()
                           ? qobject_cast<PracticePlaybackEngine *>(session->playback()->playback())
                           : nullptr;
            auto *pages = view->findChild<QObject *>(QStringLiteral("pageView"));
            return practice && !practice->isLoading() && pages && !pages->property("loading").toBool() &&
                   pages->property("pageCount").toInt() > 0;
        },
        [&] { practice->play(); },
        practiceBlock,
        [&] { return practice->isPlaying(); },
    };
    StemsPlaybackEngine *stems = nullptr;
    const Screen stemsStudio{
        QStringLiteral("stems studio"),
        QStringLiteral("qrc:/qt-project.org/imports/Brisola/Screens/StemsStudioScreen.qml"),
        // Playable, and every track's waveform drawn, as the screen shows them.
        [&](QObject *view) {
            auto *session = view->findChild<StemsStudioSession *>();
            StemsStudioModel *studio = session ? session->model() : nullptr;
            stems = studio ? studio->playback() : nullptr;
            return stems && !stems->isLoading() && studio->waveformCount() >= 5;
        },
        [&] { stems->play(); },
        [&] {
            block();
            stems->updateCurrentTime();
            stems->graph().deliverEvents();
        },
        [&] { return stems->isPlaying(); },
    };

    std::printf(
        "a transcription of a 20-minute MP3 (%d bars: score, PDF, chords, tempo; four 20-minute WAV "
        "stems), each screen's view opened twice in a row in a shown 1440x900 window, then played 5 s "
        "(stall: the longest gap of a 1 ms main-thread timer less the time the main thread waited for a "
        "CPU other processes held; in brackets the longest gap on the wall clock, the main thread's CPU "
        "time in it and its wait for a CPU in it):\n",
        kBars);
    std::printf("before timing, the web engine warmed up as the application does once its workspace shows "
                "(WebEngineWarmUp after the window's next frame): %s; its turn held the main thread %.1f ms "
                "(%.0f ms on the wall clock) and it added %.0f MB to the process and %.0f MB of web-engine "
                "processes, which stay when no chart is ever opened\n",
                warmUp.hasRun() ? "done" : "NEVER RAN", warmUpStall.ownMs, warmUpStall.wallMs,
                warmedMB - baselineMB, warmedWebMB - baselineWebMB);
    printHeader();
    Bench bench(*window, *window, store, tools, outputs, project.id);
    bool allPlayed = true;
    double worstStall = 0, worstWall = 0, mostResident = 0, mostAdded = 0;
    const QStringList chosen = arguments.mid(1);
    for (const Screen *screen : {&editor, &reader, &stemsStudio}) {
        if (!chosen.isEmpty() && std::none_of(chosen.begin(), chosen.end(), [screen](const QString &name) {
                return screen->name.contains(name, Qt::CaseInsensitive);
            }))
            continue;
        for (int round = 0, rounds = bench::sized(2, 1); round < rounds; ++round) {
            const Figures f = bench.measure(*screen);
            allPlayed = allPlayed && f.played;
            print(screen->name + (round ? QStringLiteral(", again") : QStringLiteral(", first")), f);
            worstStall = std::max({worstStall, f.openStall.ownMs, f.playStall.ownMs});
            worstWall = std::max({worstWall, f.openStall.wallMs, f.playStall.wallMs});
            mostResident = std::max({mostResident, f.openMB, f.playedMB});
            mostAdded = std::max(mostAdded, f.playedMB - f.beforeMB);
        }
    }
    std::printf("longest main-thread stall %.1f ms (%.1f ms on the wall clock, with the waits for a CPU; "
                "load average %s) (target < %.0f ms: %s)\n",
                worstStall, worstWall, qPrintable(loadAverage()), kStallTargetMs,
                worstStall < kStallTargetMs ? "met" : "MISSED");
    std::printf("the process: %.0f MB with the window shown and nothing open, at most %.0f MB with the song "
                "open, %.0f MB at the end; the most one open added %.0f MB, on the application's %.0f MB "
                "before opening in the measurement that set the target: %.0f MB (target < %.0f MB: %s)\n",
                baselineMB, mostResident, residentMB(), mostAdded, kApplicationMB, kApplicationMB + mostAdded,
                kMemoryTargetMB,
                std::max(mostResident, kApplicationMB + mostAdded) < kMemoryTargetMB ? "met" : "MISSED");
    return allPlayed && warmUp.hasRun() ? 0 : 1;
}
