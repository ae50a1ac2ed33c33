// How long the main thread is held while the practice player loads a 20-minute song: the load()
// call itself and the longest gap between ticks of a 1 ms timer until the song is playable.
#include "playback/AudioFile.h"
#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace brisola;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString mp3 = dir.path() + "/long.mp3";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                            "sine=frequency=220:duration=1200:sample_rate=44100", "-ac", "2", "-c:a",
                            "libmp3lame", "-b:a", "128k", mp3});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "playback_load_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }

    AudioOutputFactory outputs(AudioOutputFactory::Kind::Manual);
    PracticePlaybackEngine engine(outputs.makeOutput());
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

    double callMs = 0;
    double playableMs = 0;
    QEventLoop loop;
    QObject::connect(&engine, &PracticePlayer::isLoadingChanged, &loop, [&] {
        if (!engine.isLoading()) {
            playableMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(50, [&] {
        QElapsedTimer call;
        call.start();
        engine.load(mp3, {}, {});
        callMs = double(call.nsecsElapsed()) / 1e6;
        engine.play();
        if (!engine.isLoading())
            loop.quit();
    });
    clock.start();
    ticker.start();
    loop.exec();
    ticker.stop();

    std::printf("load a 20-minute MP3: load() returns in %.1f ms, playable after %.0f ms; longest "
                "main-thread stall %.1f ms (target < 50 ms)\n",
                callMs, playableMs - 50, double(longestGap) / 1e6);
    return engine.isPlaying() ? 0 : 1;
}
