// The chart editor, the score reader and the stems studio each opening a transcription whose song
// is 20 minutes long, as their screens do through their sessions: the longest main-thread stall
// from the open until the song is playable and during 5 s of playback, and the process's resident
// memory before, with the screen open and played, and after it is closed.
#include "BenchQuick.h"
#include "FakeEngineService.h"
#include "ProcessFigures.h"

#include "editor/ChartEditorSession.h"
#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreReaderSession.h"
#include "stems/StemsStudioModel.h"
#include "stems/StemsStudioSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace brisola;
using namespace brisola::bench;

namespace {

constexpr double kStallTargetMs = 50;
constexpr double kMemoryTargetMB = 500;
// What the application held before opening the song in the measurement that opened the issue.
constexpr double kApplicationMB = 318;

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
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    double stopMs()
    {
        tick();
        m_ticker.stop();
        return double(m_longest) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Screen {
    QString name;
    // Makes the screen's session on the project; returns it.
    std::function<std::unique_ptr<QObject>()> open;
    std::function<bool()> playable;
    std::function<void()> play;
    // 10 ms of sound rendered into the manual output, and the player's position work.
    std::function<void()> renderBlock;
    std::function<bool()> playing;
};

struct Figures {
    double openStallMs = 0;
    double playableMs = 0;
    double playStallMs = 0;
    double beforeMB = 0;
    double openMB = 0;
    double playedMB = 0;
    double playedFileMB = 0;
    double closedMB = 0;
    bool playable = false;
    bool played = false;
};

// How long a run plays each screen, and how many times it opens it.
double playSeconds()
{
    return bench::sized(5.0, 0.1);
}
int rounds()
{
    return bench::sized(2, 1);
}

Figures measure(const Screen &screen)
{
    Figures figures;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    figures.beforeMB = residentMB();

    StallMeter meter;
    std::unique_ptr<QObject> session;
    QElapsedTimer clock;
    meter.start();
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&] {
        clock.start();
        session = screen.open();
        loop.quit();
    });
    loop.exec();
    figures.playable = waitUntil(screen.playable, 120000);
    figures.playableMs = double(clock.nsecsElapsed()) / 1e6;
    figures.openStallMs = meter.stopMs();
    figures.openMB = residentMB();

    // Five seconds of wall time, the output asking for 10 ms of sound every 10 ms.
    if (figures.playable) {
        screen.play();
        meter.start();
        QTimer blocks;
        blocks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&blocks, &QTimer::timeout, screen.renderBlock);
        blocks.start(10);
        QTimer::singleShot(int(playSeconds() * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        blocks.stop();
        figures.playStallMs = meter.stopMs();
        figures.played = screen.playing();
    }
    figures.playedMB = residentMB();
    figures.playedFileMB = statusMB(QStringLiteral("self"), "RssFile:");

    session.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    figures.closedMB = residentMB();
    return figures;
}

void print(const QString &name, const Figures &f)
{
    const double stall = std::max(f.openStallMs, f.playStallMs);
    if (!f.playable)
        std::printf("  %s: NEVER PLAYABLE\n", qPrintable(name));
    std::printf("  %s: open → playable %.0f ms, longest main-thread stall %.1f ms while opening and %.1f ms "
                "while playing (target < %.0f ms: %s)\n",
                qPrintable(name), f.playableMs, f.openStallMs, f.playStallMs, kStallTargetMs,
                stall < kStallTargetMs ? "met" : "MISSED");
    const double added = f.playedMB - f.beforeMB;
    std::printf("    resident %.0f MB before, %.0f MB open, %.0f MB after 5 s played (%.0f MB of it pages of "
                "mapped files), %.0f MB closed; the "
                "application's %.0f MB plus the %+.0f MB the song adds: %.0f MB (target < %.0f MB: %s)%s\n",
                f.beforeMB, f.openMB, f.playedMB, f.playedFileMB, f.closedMB, kApplicationMB, added,
                kApplicationMB + added, kMemoryTargetMB,
                kApplicationMB + added < kMemoryTargetMB ? "met" : "MISSED",
                f.played ? "" : " — NOT PLAYING");
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // A quick run's song is just long enough to be decoded as long songs are, on a thread of its own.
    const double songSeconds = bench::sized(1200.0, PracticePlaybackEngine::kDecodeAtOnceSeconds + 5);
    const QString folder = dir.filePath(QStringLiteral("Library/long-song"));
    QDir().mkpath(folder + QStringLiteral("/Stems"));
    const QString mp3 = folder + QStringLiteral("/Long Song.mp3");
    const QString wav = dir.filePath(QStringLiteral("stem.wav"));
    const QString tone = QStringLiteral("sine=frequency=220:duration=%1:sample_rate=44100").arg(songSeconds);
    if (!run("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", tone, "-ac", "2", "-c:a",
                        "libmp3lame", "-b:a", "128k", mp3}) ||
        !run("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", tone, "-ac", "2", wav})) {
        std::fprintf(stderr, "screens_long_song_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    // The four stems are links to one file: the screens open them by name.
    for (const char *stem : {"vocals", "drums", "bass", "other"})
        QFile::link(wav, folder + QStringLiteral("/Stems/%1.wav").arg(QLatin1String(stem)));
    QFile chords(folder + QStringLiteral("/Chords.txt"));
    if (chords.open(QIODevice::WriteOnly))
        for (int bar = 0; bar < int(songSeconds / 2); ++bar)
            chords.write(
                QStringLiteral("%1 %2\n").arg(bar * 2.0, 0, 'f', 2).arg(bar % 2 ? "G7" : "Cmaj7").toUtf8());
    chords.close();

    ProjectStore::Options options;
    options.projectFoldersPath = dir.filePath(QStringLiteral("project-folders.json"));
    options.documentsFolder = dir.filePath(QStringLiteral("Documents"));
    ProjectStore store(ProjectScanner{dir.filePath(QStringLiteral("Library"))},
                       std::make_unique<test::FakeEngineService>(), options);
    BrizProject project;
    project.id = folder;
    project.title = QStringLiteral("Long Song");
    project.genre = QStringLiteral("Chart");
    project.key = QStringLiteral("C");
    project.bpm = 120;
    project.duration = songSeconds;
    project.folderURL = QUrl::fromLocalFile(folder);
    project.audioURL = QUrl::fromLocalFile(mp3);
    project.chordsURL = QUrl::fromLocalFile(chords.fileName());
    store.setProjects({project});
    AudioOutputFactory outputs(AudioOutputFactory::Kind::Manual);
    const auto block = [&outputs] {
        if (ManualOutput *output = outputs.lastManualOutput())
            output->render(AudioOutputFactory::kManualSampleRate / 100);
    };

    PracticePlaybackEngine *practice = nullptr;
    StemsPlaybackEngine *stems = nullptr;
    const auto practiceBlock = [&] {
        block();
        practice->updateCurrentTime();
        practice->graph().deliverEvents();
    };
    // The editor reads its chart on a worker thread: its model, and so its player, come later.
    ChartEditorSession *editorSession = nullptr;
    const Screen editor{
        QStringLiteral("chart editor"),
        [&] {
            auto session = std::make_unique<ChartEditorSession>();
            session->setStoreObject(&store);
            session->setFactoryObject(&outputs);
            session->setProjectID(folder);
            session->componentComplete();
            editorSession = session.get();
            practice = nullptr;
            return session;
        },
        [&] {
            if (!practice && editorSession->model())
                practice = qobject_cast<PracticePlaybackEngine *>(editorSession->model()->player());
            return practice && !practice->isLoading();
        },
        [&] { practice->play(); },
        practiceBlock,
        [&] { return practice->isPlaying(); },
    };
    ScoreReaderSession *readerSession = nullptr;
    const Screen reader{
        QStringLiteral("score reader"),
        [&] {
            auto session = std::make_unique<ScoreReaderSession>();
            session->setStore(&store);
            session->setAudioOutputFactory(&outputs);
            session->setProjectID(folder);
            session->componentComplete();
            readerSession = session.get();
            practice = nullptr;
            return session;
        },
        // The player comes once the chart behind the beats is read, off the main thread.
        [&] {
            if (!practice && readerSession->playback())
                practice = qobject_cast<PracticePlaybackEngine *>(readerSession->playback()->playback());
            return practice && !practice->isLoading();
        },
        [&] { practice->play(); },
        practiceBlock,
        [&] { return practice->isPlaying(); },
    };
    StemsStudioModel *studio = nullptr;
    const Screen stemsStudio{
        QStringLiteral("stems studio (the song as mix and four stems)"),
        [&] {
            auto session = std::make_unique<StemsStudioSession>();
            session->setStoreObject(&store);
            session->setFactoryObject(&outputs);
            session->setProjectID(folder);
            session->componentComplete();
            studio = session->model();
            studio->startIfNeeded();
            stems = studio->playback();
            return session;
        },
        // Playable, and every track's waveform drawn, as the screen shows them.
        [&] { return stems && !stems->isLoading() && studio->waveformCount() >= 5; },
        [&] { stems->play(); },
        [&] {
            block();
            stems->updateCurrentTime();
            stems->graph().deliverEvents();
        },
        [&] { return stems->isPlaying(); },
    };

    std::printf(
        "a transcription whose song is a 20-minute MP3 (stems: 20-minute WAVs), opened by each screen "
        "twice in a row:\n");
    bool allPlayed = true;
    for (const Screen *screen : {&editor, &reader, &stemsStudio}) {
        for (int round = 0; round < rounds(); ++round) {
            const Figures figures = measure(*screen);
            allPlayed = allPlayed && figures.played;
            print(screen->name + (round ? QStringLiteral(", opened again") : QString()), figures);
        }
    }
    return allPlayed ? 0 : 1;
}
