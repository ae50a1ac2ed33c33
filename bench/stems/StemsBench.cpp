// Waveform peaks of a 4-minute stereo 44.1 kHz song as WAV and as MP3: the time of one task and
// the growth of the process's peak memory while it runs; then the waveform geometry of 8000 peaks
// on a 16,000-point lane.
#include "BenchQuick.h"

#include "stems/StemsLaneRules.h"
#include "stems/WaveformPeaks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

using namespace brisola;

namespace {

// ru_maxrss is the process's high-water resident size, in kilobytes on Linux. Because it never
// falls, the growth taken from it counts only memory beyond the highest point any earlier work
// reached, and is 0 when a task stays below it.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Has ffmpeg render a 220 Hz sine, stereo at 44.1 kHz, for bench::sized(240, 2) seconds, then
// encode it with the given codec arguments into path. -y overwrites the file and -nostdin keeps
// ffmpeg off the terminal. Returns false on a failed start, a nonzero exit or more than 600000 ms
// (ten minutes).
bool make(const QString &path, const QStringList &codec)
{
    QProcess ffmpeg;
    ffmpeg.start(
        "ffmpeg",
        QStringList{
            "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=220:duration=%1:sample_rate=44100").arg(bench::sized(240, 2)),
            "-ac", "2"} +
            codec + QStringList{path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

// Whether the peaks came back.
bool measure(const char *name, const QString &path)
{
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    const std::vector<float> peaks = WaveformPeaks::compute(path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const long growth = peakKilobytes() - before;
    std::printf("peaks of a 4-minute %s: %.3f s (target < 0.4 s for WAV), peak memory growth %.1f MB "
                "(target < 8 MB), %zu bins\n",
                name, seconds, double(growth) / 1024, peaks.size());
    return !peaks.empty();
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString wav = dir.filePath("song.wav");
    const QString mp3 = dir.filePath("song.mp3");
    if (!make(wav, {"-c:a", "pcm_s16le"}) || !make(mp3, {"-c:a", "libmp3lame", "-b:a", "192k"})) {
        std::fprintf(stderr, "stems_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    // WAV's result is kept so the MP3 is still measured and printed before a failure exits. MP3's
    // growth is read against a high-water mark already raised by WAV.
    const bool computed = measure("WAV", wav);
    if (!measure("MP3", mp3) || !computed)
        return 1;

    // A sawtooth: i = 96 gives 1.0 and i = 97 starts again at 0.
    std::vector<float> peaks(8000);
    for (std::size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = float(i % 97) / 96.0f;
    const int rounds = bench::sized(200, 1);
    QElapsedTimer timer;
    timer.start();
    std::size_t bars = 0;
    for (int i = 0; i < rounds; ++i)
        bars += StemsLanes::waveformBars(peaks, QRectF(0, 0, 16000, 58)).size();
    std::printf("waveform geometry, 8000 peaks on a 16,000-point lane: %.3f ms (target < 2 ms), %zu bars\n",
                double(timer.nsecsElapsed()) / 1e6 / rounds, bars / rounds);
    return 0;
}
