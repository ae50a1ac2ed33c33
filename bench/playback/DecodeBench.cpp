// Decoding a four-minute MP3 beside the ffmpeg command-line tool decoding it to float samples, both
// timed as whole processes, with their peak memory: into memory, and into a mapped file as the
// players keep long songs. `audio_decode_bench FILE [mapped]` only decodes FILE (the process the
// comparison runs); without an argument it makes the MP3 and prints both side by side, paired run
// by run.
#include "BenchQuick.h"

#include "playback/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

using namespace brisola;

namespace {

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// One whole process: its wall time from start to exit and its peak resident memory.
Run measure(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &part : command)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {seconds(clock), double(usage.ru_maxrss) / 1024, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    if (argc > 1) { // FILE [mapped]
        const auto storage = argc > 2 && std::string(argv[2]) == "mapped" ? AudioFile::Storage::mapped
                                                                          : AudioFile::Storage::float32;
        QElapsedTimer clock;
        clock.start();
        const AudioFile file = AudioFile::open(QString::fromLocal8Bit(argv[1]), 0, storage);
        std::printf("decoded %.1f s of audio in %.3f s\n", file.duration(), seconds(clock));
        return file.length() > 0 ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString mp3 = dir.path() + "/song.mp3";
    if (!ffmpeg({"-f", "lavfi", "-i",
                 "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277.2*t)+0.05*(random(0)-0.5)|"
                 "0.2*sin(2*PI*220*t)+0.1*sin(2*PI*440*t):s=44100:d=" +
                     QString::number(bench::sized(240, 2)),
                 "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", mp3})) {
        std::fprintf(stderr, "audio_decode_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    const std::string song = mp3.toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::vector<std::string> peer{"ffmpeg", "-v", "error", "-nostdin", "-i",
                                        song,     "-f", "f32le", "-y",       "/dev/null"};
    std::printf("decode a 4-minute MP3 to float samples, whole processes, median of 7 paired runs beside "
                "ffmpeg -f f32le to /dev/null (targets: time and peak memory <= 1.2 x the peer's):\n");
    struct Mode {
        const char *what;
        std::vector<std::string> command;
    };
    // The players decode a song this long into a mapped file, so that line is the one held to the
    // target; the in-memory line must hold every float sample (240 s x 44.1 kHz x 2 x 4 bytes = 81 MiB),
    // which a decoder writing to /dev/null never does, and is printed for songs up to 15 s.
    for (const Mode &mode :
         {Mode{"into a mapped file (the players' path, held to the target)", {self, song, "mapped"}},
          Mode{"into memory (songs up to 15 s; 81 MiB of samples held)", {self, song}}}) {
        std::vector<double> ourTimes, peerTimes, timeRatios, ourMemory, peerMemory;
        for (int run = 0, runs = bench::sized(7, 1); run < runs; ++run) {
            const Run a = measure(mode.command);
            const Run b = measure(peer);
            if (!a.ok || !b.ok) {
                std::fprintf(stderr, "audio_decode_bench: a decode failed\n");
                return 1;
            }
            ourTimes.push_back(a.seconds);
            peerTimes.push_back(b.seconds);
            timeRatios.push_back(a.seconds / b.seconds);
            ourMemory.push_back(a.peakMiB);
            peerMemory.push_back(b.peakMiB);
        }
        std::printf(
            "  %s\n    time %.3f s vs %.3f s: ratio %.2f (range %.2f-%.2f); memory %.0f MiB vs %.0f MiB: "
            "ratio %.2f\n",
            mode.what, median(ourTimes), median(peerTimes), median(timeRatios),
            *std::min_element(timeRatios.begin(), timeRatios.end()),
            *std::max_element(timeRatios.begin(), timeRatios.end()), median(ourMemory), median(peerMemory),
            median(ourMemory) / median(peerMemory));
    }
    return 0;
}
