// Figures of the audio layer: offline render cost of the practice player, decoding speed beside
// the ffmpeg command-line tool, and memory held per minute of decoded audio.
#include "BenchQuick.h"

#include "playback/AudioFile.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace brisola;

namespace {

constexpr int kRate = 44100;
double kSongSeconds = 240; // shorter for one side alone or a quick run, see main()

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A song-like test signal: a chord with a little noise, four minutes long.
QStringList songSource()
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277.2*t)+0.1*sin(2*PI*329.6*t)+"
                           "0.05*(random(0)-0.5)|0.2*sin(2*PI*220*t)+0.1*sin(2*PI*440*t):s=%1:d=%2")
                .arg(kRate)
                .arg(kSongSeconds)};
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Real-time factors of one render: by the wall clock, and by the rendering thread's own processor
// time (what a busy machine does not distort).
struct Factors {
    double wall = 0;
    double cpu = 0;
};

Factors renderFactor(const QString &path, float pitch)
{
    auto manual = std::make_unique<ManualOutput>(kRate);
    ManualOutput *output = manual.get();
    PracticePlaybackEngine engine(std::move(manual));
    std::vector<PracticeBeat> beats;
    for (double t = 0.5; t < kSongSeconds; t += 0.5)
        beats.push_back({t, int(t * 2) % 8 == 1});
    engine.load(path, beats, {0.0});
    engine.setPitch(pitch);
    engine.play();
    while (engine.isLoading()) // a long song decodes on a thread of its own
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<float> buffer(512 * 2);
    const auto frames = int64_t(kSongSeconds * kRate);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuSeconds();
    for (int64_t done = 0; done < frames; done += 512)
        output->render(buffer.data(), 512);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return {kSongSeconds / seconds, kSongSeconds / (threadCpuSeconds() - cpuStart)};
}

// The stretcher by itself on the same decoded song and settings as the practice player, fed and
// drained in the blocks it asks for: the floor under the render at a shift.
Factors libraryFactor(const QString &path, float pitch)
{
    using RubberBand::RubberBandStretcher;
    const AudioFile file = AudioFile::open(path);
    const AudioBuffer &pcm = *file.pcm();
    const auto frames = std::size_t(pcm.frames());
    std::vector<float> planar[2];
    for (int c = 0; c < 2; ++c) {
        planar[c].resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            planar[c][i] = pcm.isSixteenBit() ? float(pcm.samples16[2 * i + std::size_t(c)]) / 32768.0f
                                              : pcm.samples[2 * i + std::size_t(c)];
    }
    RubberBandStretcher rb(
        std::size_t(kRate), 2,
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
            RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionChannelsTogether);
    rb.setPitchScale(std::pow(2.0, double(pitch) / 12.0));
    constexpr std::size_t kBlock = 4096;
    rb.setMaxProcessSize(kBlock);
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuSeconds();
    std::size_t fed = 0;
    while (fed < frames) {
        const std::size_t n =
            std::min({std::max<std::size_t>(rb.getSamplesRequired(), 256), kBlock, frames - fed});
        const float *in[2] = {planar[0].data() + fed, planar[1].data() + fed};
        rb.process(in, n, false);
        fed += n;
        float *dst[2] = {out[0].data(), out[1].data()};
        while (rb.available() > 0)
            rb.retrieve(dst, std::min<std::size_t>(std::size_t(rb.available()), kBlock));
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double song = double(frames) / kRate;
    return {song / seconds, song / (threadCpuSeconds() - cpuStart)};
}

template <typename F> double bestOf(int runs, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        f();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    kSongSeconds = bench::sized(kSongSeconds, 2.0);
    QCoreApplication app(argc, argv);
    // "render SECONDS" or "stretcher SECONDS": only that side at +3, on a song of that length, for
    // a profiler or for timing the two whole processes against each other.
    const QStringList args = app.arguments();
    const QString only = args.size() >= 3 ? args[1] : QString();
    if (!only.isEmpty()) {
        kSongSeconds = std::clamp(args[2].toDouble(), 1.0, 3600.0);
        if (only != "render" && only != "stretcher") {
            std::fprintf(stderr, "usage: playback_bench [render|stretcher SECONDS]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString wav = dir.path() + "/song.wav";
    const QString mp3 = dir.path() + "/song.mp3";
    if (!ffmpeg(songSource() + QStringList{"-ac", "2", wav}) ||
        (only.isEmpty() && !ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "192k", mp3}))) {
        std::fprintf(stderr, "playback_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    if (!only.isEmpty()) {
        const Factors factors = only == "render" ? renderFactor(wav, 3) : libraryFactor(wav, 3);
        std::printf("%s at +3: %.1fx real time, %.1fx by processor time\n", qPrintable(only), factors.wall,
                    factors.cpu);
        return 0;
    }

    const Factors plain = renderFactor(wav, 0);
    const Factors shifted = renderFactor(wav, 3);
    std::printf("practice render, pitch 0:   %7.1fx real time, %7.1fx by processor time (target >= 100x)\n",
                plain.wall, plain.cpu);
    std::printf(
        "practice render, pitch +3:  %7.1fx real time, %7.1fx by processor time (target >= 15x; Rubber "
        "Band finer engine, short window, channels together; shifts up resampled ahead at a fixed ratio)\n",
        shifted.wall, shifted.cpu);
    const Factors library = libraryFactor(wav, 3);
    std::printf("the stretcher alone, +3:    %7.1fx real time, %7.1fx by processor time (same settings; "
                "render costs %.2fx the stretcher by processor time)\n",
                library.wall, library.cpu, library.cpu / shifted.cpu);

    AudioFile decoded;
    const int runs = bench::sized(3, 1);
    const double ours = bestOf(runs, [&] { decoded = AudioFile::open(mp3); });
    const double tool = bestOf(runs, [&] { ffmpeg({"-i", mp3, "-f", "null", "-"}); });
    if (decoded.length() == 0) {
        std::fprintf(stderr, "playback_bench: the MP3 did not decode\n");
        return 1;
    }
    std::printf(
        "decode 4-minute MP3:        %7.3f s, ffmpeg tool to null %.3f s, ratio %.2f (target <= 1.2)\n", ours,
        tool, ours / tool);

    const double minutes = decoded.duration() / 60;
    const double bytes = double(decoded.pcm()->samples.size() * sizeof(float));
    std::printf("decoded stereo float at %d Hz: %.1f MB per minute\n", kRate, bytes / minutes / 1e6);
    return 0;
}
