// A 20-minute song opened by the practice player (the editor and the reader) and by the stems
// player (the song as mix and four stems): how long the main thread is held (the load() call and
// the longest gap between ticks of a 1 ms timer until the song is playable, on the first opening
// and on opening it again in a new player), and the process's resident memory before, with the
// song open, and after a minute of it has played.
#include "BenchQuick.h"

#include "playback/AudioFile.h"
#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace brisola;

namespace {

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

struct Held {
    double callMs = 0;
    double longestGapMs = 0;
    double playableMs = 0;
};

// Runs `open` on the event loop and waits until `ready` says the song is playable, timing the
// main thread meanwhile.
Held timeMainThread(const std::function<void()> &open, const std::function<bool()> &ready,
                    const std::function<void(QEventLoop &)> &connectDone)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    Held held;
    QEventLoop loop;
    connectDone(loop);
    QTimer::singleShot(50, [&] {
        QElapsedTimer call;
        call.start();
        open();
        held.callMs = double(call.nsecsElapsed()) / 1e6;
        if (ready())
            loop.quit();
    });
    clock.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    // The ticks after the last one until the loop ended count too.
    held.longestGapMs = double(std::max(longestGap, clock.nsecsElapsed() - lastTick)) / 1e6;
    held.playableMs = double(clock.nsecsElapsed()) / 1e6 - 50;
    return held;
}

void playFor(ManualOutput &output, AudioGraph &graph, double seconds, const std::function<void()> &tick)
{
    // Rendered in 10 ms blocks with the position timer's work every 30 ms, as the sound card would.
    for (int block = 0; block < int(seconds * 100); ++block) {
        output.render(int(graph.sampleRate() / 100));
        if (block % 3 == 0) {
            tick();
            graph.deliverEvents();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString mp3 = dir.path() + "/long.mp3";
    // A quick run's song is just long enough to be decoded as long songs are, on a thread of its own.
    const double songSeconds = bench::sized(1200.0, PracticePlaybackEngine::kDecodeAtOnceSeconds + 5);
    const double playedSeconds = bench::sized(60.0, 0.1);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=220:duration=%1:sample_rate=44100").arg(songSeconds), "-ac",
                  "2", "-c:a", "libmp3lame", "-b:a", "128k", mp3});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "playback_load_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }

    AudioOutputFactory outputs(AudioOutputFactory::Kind::Manual);
    const double before = residentMiB();

    // The practice player, twice: the second one opens while the first is released, as a screen
    // that opens the song again does.
    std::unique_ptr<PracticePlaybackEngine> practice;
    Held practiceHeld[2];
    for (Held &held : practiceHeld) {
        auto next = std::make_unique<PracticePlaybackEngine>(outputs.makeOutput());
        PracticePlaybackEngine *engine = next.get();
        held = timeMainThread(
            [&] {
                practice = std::move(next);
                engine->load(mp3, {}, {});
                engine->play();
            },
            [&] { return !engine->isLoading(); },
            [&](QEventLoop &loop) {
                QObject::connect(engine, &PracticePlayer::isLoadingChanged, &loop, [&loop, engine] {
                    if (!engine->isLoading())
                        loop.quit();
                });
            });
    }
    const double practiceOpen = residentMiB();
    ManualOutput &practiceOutput = *outputs.lastManualOutput();
    playFor(practiceOutput, practice->graph(), playedSeconds, [&] { practice->updateCurrentTime(); });
    const double practicePlayed = residentMiB();
    const bool practicePlays = practice->isPlaying();
    practice.reset();

    auto stems = std::make_unique<StemsPlaybackEngine>(outputs.makeOutput());
    const QUrl song = QUrl::fromLocalFile(mp3);
    const Held stemsHeld = timeMainThread(
        [&] {
            stems->load({{"vocals", song}, {"drums", song}, {"bass", song}, {"other", song}}, song,
                        std::nullopt);
            stems->play();
        },
        [&] { return !stems->isLoading(); },
        [&](QEventLoop &loop) {
            QObject::connect(stems.get(), &StemsPlaybackEngine::isLoadingChanged, &loop, [&loop, &stems] {
                if (!stems->isLoading())
                    loop.quit();
            });
        });
    const double stemsOpen = residentMiB();
    playFor(*outputs.lastManualOutput(), stems->graph(), playedSeconds, [&] { stems->updateCurrentTime(); });
    const double stemsPlayed = residentMiB();

    std::printf("a 20-minute MP3 (48 kHz stereo float would be 440 MiB):\n");
    std::printf(
        "  practice player: load() %.1f ms, longest main-thread stall %.1f ms, playable after %.0f ms; "
        "opened again in a new player: load() %.1f ms, stall %.1f ms (target < 50 ms)\n",
        practiceHeld[0].callMs, practiceHeld[0].longestGapMs, practiceHeld[0].playableMs,
        practiceHeld[1].callMs, practiceHeld[1].longestGapMs);
    std::printf("  stems player (the song as mix and four stems): load() %.1f ms, stall %.1f ms, playable "
                "after %.0f ms "
                "(target < 50 ms)\n",
                stemsHeld.callMs, stemsHeld.longestGapMs, stemsHeld.playableMs);
    std::printf(
        "  resident memory: %.0f MiB before; practice player open %+.0f MiB, after a minute played %+.0f "
        "MiB; stems player open %+.0f MiB, after a minute played %+.0f MiB (target: the application "
        "under 500 MB, which from its 318 MB leaves the song %.0f MiB)\n",
        before, practiceOpen - before, practicePlayed - before, stemsOpen - before, stemsPlayed - before,
        (500e6 - 318e6) / (1 << 20));
    return practicePlays && stems->isPlaying() ? 0 : 1;
}
