// Uploads a 1 GB audio file through a section-analysis job to the fake engine on loopback and
// prints the throughput, the peak memory growth of this process, and a plain curl upload of the
// same file to the same engine for comparison.
// Targets: memory growth under 64 MB; throughput at least half of curl's.
#include "BenchQuick.h"
#include "FakeEngineRoot.h"

#include "core/UuidText.h"
#include "engine/EngineClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace brisola;

namespace {

// File size in bytes, set by bench::sized to either 1 GiB or 1 MiB. writeAudio and the MiB figures
// both read it.
qint64 kFileSize = 0; // set in main

// Reads a /proc/self/status field in kB. For example, the key "VmRSS:" and the line "VmRSS:
// 123456 kB" give 123456: the text after the key, trimmed, up to the first space. The result is 0
// if the file can't be read or the key is absent.
qint64 statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool writeAudio(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One 1 MiB block is filled by a linear congruential generator, keeping the top byte of each
    // state, and then written again and again.
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &c : block) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    // Writes whole blocks until kFileSize is reached, so the length is rounded up to a multiple of
    // 1 MiB. Any short write fails the file.
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

struct Run {
    double seconds = 0;
    // Peak resident size minus the resident size just before the upload, in kB.
    qint64 peakGrowthKb = 0;
};

Run uploadWithClient(EngineClient &client, const QString &audio)
{
    const qint64 before = statusKilobytes("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets the peak resident size
    // The peak is the larger of VmRSS polled every 10 ms and VmHWM read after the task.
    qint64 sampled = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { sampled = std::max(sampled, statusKilobytes("VmRSS:")); });
    sampler.start(10);
    QElapsedTimer timer;
    timer.start();
    test::runTask(client.analyzeSections(audio, {}), 600'000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sampler.stop();
    const qint64 peak = std::max(sampled, statusKilobytes("VmHWM:"));
    return Run{seconds, peak - before};
}

double uploadWithCurl(const EngineClient &client, const QString &audio)
{
    QProcess curl;
    // The empty Expect header stops curl from waiting for 100-continue, and --noproxy * keeps the
    // request on loopback. The body goes to /dev/null, and -w prints the status code and the total
    // seconds.
    curl.start(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
         QStringLiteral("%{http_code} %{time_total}"), QStringLiteral("--noproxy"), QStringLiteral("*"),
         QStringLiteral("-H"), QStringLiteral("X-BZ-Token: ") + client.sessionToken(), QStringLiteral("-H"),
         QStringLiteral("Expect:"), QStringLiteral("-F"), QStringLiteral("job_id=") + uuidText(newUuid()),
         QStringLiteral("-F"), QStringLiteral("audio=@%1;type=audio/mpeg").arg(audio),
         client.baseUrl().toString() + QStringLiteral("/api/sections")});
    if (!curl.waitForFinished(600'000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return 0;
    }
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    // A non-200 status is only reported, and the time is still returned. A failure above returns
    // 0, which main treats as fatal.
    if (out.value(0) != "200")
        std::fprintf(stderr, "curl got HTTP %s\n", out.value(0).constData());
    return out.value(1).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    kFileSize = bench::sized(qint64(1) << 30, qint64(1) << 20);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Points the XDG data and cache directories into the temporary directory, so those files go
    // away with it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));

    test::FakeEngineRoot fake(nlohmann::json{{"recordBodies", false}});
    const QString audio = home.filePath(QStringLiteral("one-gigabyte.wav"));
    if (!writeAudio(audio)) {
        std::fprintf(stderr, "could not write the test file\n");
        return 1;
    }
    EngineClient client(fake.options());
    try {
        // Launch the engine first, so the figures are the upload's alone.
        test::runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("small.mp3"), "ID3"), {}));
        Run best{1e9, 0};
        double curlBest = 1e9;
        // The fastest time but the largest memory growth is kept across rounds, and curl runs
        // after each client upload.
        for (int round = 0, rounds = bench::sized(2, 1); round < rounds; ++round) {
            const Run run = uploadWithClient(client, audio);
            best.seconds = std::min(best.seconds, run.seconds);
            best.peakGrowthKb = std::max(best.peakGrowthKb, run.peakGrowthKb);
            const double curlSeconds = uploadWithCurl(client, audio);
            if (curlSeconds <= 0)
                return 1;
            curlBest = std::min(curlBest, curlSeconds);
        }
        const double megabytes = double(kFileSize) / (1024.0 * 1024.0);
        const double clientRate = megabytes / best.seconds;
        // 1e9 is a sentinel, and curlBest keeps it only if no round ran.
        const double curlRate = curlBest < 1e9 ? megabytes / curlBest : 0;
        const double ratio = curlRate > 0 ? clientRate / curlRate : 0;
        const double growthMb = double(best.peakGrowthKb) / 1024.0;
        std::printf("engine upload of %.0f MiB over loopback\n", megabytes);
        std::printf("  client: %.2f s, %.0f MiB/s\n", best.seconds, clientRate);
        std::printf("  curl:   %.2f s, %.0f MiB/s\n", curlBest, curlRate);
        std::printf("  throughput ratio client/curl: %.2f (target >= 0.50) %s\n", ratio,
                    ratio >= 0.5 ? "ok" : "MISSED");
        std::printf("  peak memory growth: %.1f MiB (target < 64 MiB) %s\n", growthMb,
                    growthMb < 64 ? "ok" : "MISSED");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    // QTemporaryDir also removes its contents when home is destroyed, including after the early
    // returns.
    QFile::remove(audio);
    return 0;
}
