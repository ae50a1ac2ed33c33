// Figures of the stems player: offline render cost of five tracks and the metronome through the
// time-pitch node, and the memory the decoded stems of a four-minute song take.
#include "BenchQuick.h"

#include "playback/ManualOutput.h"
#include "playback/StemsPlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace brisola;

namespace {

constexpr int kFileRate = 44100;  // what the separation engine writes
constexpr int kGraphRate = 48000; // a typical device rate: the stems are held resampled to it
// A quick run's five tracks are together just long enough to be decoded on a thread of their own.
double kSongSeconds = 240;
double kRenderSeconds = 60;

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A stereo stem of the song: two partials and a little noise, different for each stem.
bool makeStem(const QString &path, double root)
{
    const QString expression = QStringLiteral("0.2*sin(2*PI*%1*t)+0.1*sin(2*PI*%2*t)+0.03*(random(0)-0.5)|"
                                              "0.2*sin(2*PI*%1*t)+0.05*sin(2*PI*%3*t)")
                                   .arg(root)
                                   .arg(root * 1.5)
                                   .arg(root * 2);
    return ffmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(expression).arg(kFileRate).arg(kSongSeconds),
                   "-ac", "2", "-c:a", "pcm_s16le", path});
}

// Kilobytes of a "Vm..." line of /proc/self/status.
double statusMegabytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    kSongSeconds = bench::sized(kSongSeconds, StemsPlaybackEngine::kDecodeAtOnceSeconds / 5 + 1);
    kRenderSeconds = bench::sized(kRenderSeconds, 0.1);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<ProjectStem> stems;
    const char *names[] = {"vocals", "drums", "bass", "other"};
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.path() + "/" + names[i] + ".wav";
        if (!makeStem(path, 110.0 * (i + 1))) {
            std::fprintf(stderr, "stems_playback_bench: the ffmpeg command-line tool is needed\n");
            return 1;
        }
        stems.push_back({names[i], QUrl::fromLocalFile(path)});
    }
    // The full mix is the transcription's own audio, typically compressed: it decodes to float.
    const QString mixSource = dir.path() + "/song.wav";
    const QString mix = dir.path() + "/song.mp3";
    const QString metro = dir.path() + "/Song Metro.json";
    if (!makeStem(mixSource, 220) || !ffmpeg({"-i", mixSource, "-c:a", "libmp3lame", "-b:a", "192k", mix}))
        return 1;
    QFile tempo(metro);
    if (!tempo.open(QIODevice::WriteOnly))
        return 1;
    QByteArray beats = "{\"beats\":[", downbeats = "],\"downbeats\":[";
    for (int i = 0; i * 0.5 < kSongSeconds; ++i) {
        beats += (i ? ",{\"t\":" : "{\"t\":") + QByteArray::number(i * 0.5) + "}";
        if (i % 4 == 0)
            downbeats += (i ? ",{\"t\":" : "{\"t\":") + QByteArray::number(i * 0.5) + "}";
    }
    tempo.write(beats + downbeats + "]}");
    tempo.close();

    auto manual = std::make_unique<ManualOutput>(kGraphRate);
    ManualOutput *output = manual.get();
    StemsPlaybackEngine engine(std::move(manual));
    const double before = statusMegabytes("VmRSS:");
    QElapsedTimer loading;
    loading.start();
    engine.load(stems, QUrl::fromLocalFile(mix), QUrl::fromLocalFile(metro));
    const double callSeconds = double(loading.nsecsElapsed()) / 1e9;
    while (engine.isLoading()) // long stems decode on a thread of their own
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double loadSeconds = double(loading.nsecsElapsed()) / 1e9;
    const double peak = statusMegabytes("VmHWM:");
    const double held = statusMegabytes("VmRSS:");
    if (!engine.errorMessage().isNull()) {
        std::fprintf(stderr, "stems_playback_bench: %s\n", qUtf8Printable(engine.errorMessage()));
        return 1;
    }

    engine.toggleMute("mix"); // all five tracks sound
    engine.setClickEnabled(true);
    engine.setTempoRate(0.8);
    engine.setPitchSemitones(2);
    engine.play();
    std::vector<float> buffer(512 * 2);
    const auto frames = int64_t(kRenderSeconds * kGraphRate);
    QElapsedTimer clock;
    clock.start();
    for (int64_t done = 0; done < frames; done += 512)
        output->render(buffer.data(), 512);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    std::printf("stems render, 5 tracks + metronome, rate 0.8, pitch +2: %6.1fx real time (target >= 10x)\n",
                kRenderSeconds / seconds);
    std::printf(
        "load of 4 four-minute 16-bit stereo stems at %d Hz and an MP3 mix onto a %d Hz graph: %.2f s, of "
        "which the main thread is held %.3f s\n",
        kFileRate, kGraphRate, loadSeconds, callSeconds);
    std::printf(
        "memory (MiB): %.0f held by the decoded tracks (stems 16-bit, mix float), peak %.0f during the "
        "load (process %.0f before); a five-minute song holds %.0f (target about 600 MB)\n",
        held - before, peak - before, before, (held - before) * 300 / kSongSeconds);
    return engine.isPlaying() ? 0 : 1;
}
