// Decoding speed of one file as a whole process, for timing beside the ffmpeg command-line tool
// from outside: `audio_decode_bench FILE` decodes FILE and prints its own figure. Without an
// argument it makes a four-minute MP3 and prints the decode time of the two, paired run by run.
#include "playback/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        QElapsedTimer clock;
        clock.start();
        const AudioFile file = AudioFile::open(QString::fromLocal8Bit(argv[1]));
        std::printf("decoded %.1f s of audio in %.3f s\n", file.duration(), seconds(clock));
        return 0;
    }
    QTemporaryDir dir;
    const QString mp3 = dir.path() + "/song.mp3";
    if (!ffmpeg({"-f", "lavfi", "-i",
                 "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277.2*t)+0.05*(random(0)-0.5)|"
                 "0.2*sin(2*PI*220*t)+0.1*sin(2*PI*440*t):s=44100:d=240",
                 "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", mp3})) {
        std::fprintf(stderr, "audio_decode_bench: the ffmpeg command-line tool is needed\n");
        return 1;
    }
    std::vector<double> ratios;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        (void)AudioFile::open(mp3);
        const double ours = seconds(clock);
        clock.restart();
        ffmpeg({"-i", mp3, "-f", "null", "-"});
        ratios.push_back(ours / seconds(clock));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("decode 4-minute MP3 beside the ffmpeg tool to null, median of 7 paired runs: ratio %.2f "
                "(target <= 1.2)\n",
                ratios[ratios.size() / 2]);
    return 0;
}
