// Time to refusal and peak memory for oversized engine files: each case runs in a child process
// of its own, so that its peak resident size is its alone.
#include "BenchQuick.h"

#include "chart/ChartDocumentStore.h"
#include "chart/MSCXChartCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace brisola;

namespace {

qint64 kTarget = 0; // set in main

// Writes head, then `piece(i)` until the file reaches the target size, then tail.
void writeLarge(const QString &path, const QByteArray &head, const std::function<QByteArray(qint64)> &piece,
                const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(head);
    QByteArray buffer;
    for (qint64 i = 0; file.size() + buffer.size() + tail.size() < kTarget; ++i) {
        buffer += piece(i);
        if (buffer.size() > (1 << 20)) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
    file.write(tail);
}

long peakKilobytes()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    long peak = 0;
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
            break;
    }
    if (status)
        std::fclose(status);
    return peak;
}

// Whether the case's process ended normally (a refusal is a normal end).
bool runCase(const char *name, const QString &file, const std::function<void()> &work)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QElapsedTimer timer;
        timer.start();
        QString outcome = QStringLiteral("accepted");
        try {
            work();
        } catch (const std::exception &error) {
            outcome = QString::fromUtf8(error.what()).left(90);
        }
        std::printf("%-34s %6.1f MB  %8.3f s  %8.1f MB peak  %s\n", name,
                    double(QFile(file).size()) / (1024 * 1024), double(timer.nsecsElapsed()) / 1e9,
                    double(peakKilobytes()) / 1024, qPrintable(outcome));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::printf("%-34s ended abnormally (status %d)\n", name, status);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    kTarget = bench::sized<qint64>(50 * 1024 * 1024, 64 * 1024);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString tempo = folder + QStringLiteral("/x Metro.json");
    const QString chords = folder + QStringLiteral("/x Chords.txt");
    const QString score = folder + QStringLiteral("/x.mscx");
    const QString harmonies = folder + QStringLiteral("/harmonies.mscx");

    // Beats 1 ms apart; one chord a line; a bar for every few dozen bytes.
    writeLarge(
        tempo, "{\"duration\":1e308,\"beats\":[0",
        [](qint64 i) { return "," + QByteArray::number(double(i + 1) / 1000); }, "]}");
    writeLarge(
        chords, QByteArray(), [](qint64 i) { return QByteArray::number(double(i) / 1000) + " C7\n"; },
        QByteArray());
    writeLarge(
        score, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><museScore><Score><Staff id=\"1\">",
        [](qint64) {
            return QByteArray(
                "<Measure><voice><Chord><durationType>whole</durationType></Chord></voice></Measure>");
        },
        "</Staff></Score></museScore>");
    // One bar without voices holding 60,000 different chord symbols (about 2.3 MB).
    {
        QFile file(harmonies);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><museScore><Score><Staff id=\"1\"><Measure>");
        for (int i = 0, count = bench::sized(60000, 100); i < count; ++i)
            file.write("<Harmony><name>C" + QByteArray::number(i) + "</name></Harmony>");
        file.write("</Measure></Staff></Score></museScore>");
    }

    std::printf("%-34s %9s  %10s  %13s  %s\n", "source", "size", "time", "memory", "outcome");
    bool ended = true;
    const auto project = [&](int chartFolder, auto set) {
        BrizProject p;
        p.title = QStringLiteral("x");
        // A folder of its own for every case, so that no case finds the chart of another.
        p.folderURL = QUrl::fromLocalFile(folder + QStringLiteral("/chart-%1").arg(chartFolder));
        set(p);
        return p;
    };
    ended &= runCase("tempo file (beats 1 ms apart)", tempo, [&] {
        ChartDocumentStore::loadOrCreate(project(1, [&](BrizProject &p) {
            p.metroURL = QUrl::fromLocalFile(tempo);
            p.chordsURL = QUrl::fromLocalFile(chords + QStringLiteral(".none"));
        }));
    });
    ended &= runCase("chords file (one chord a line)", chords, [&] {
        ChartDocumentStore::loadOrCreate(
            project(2, [&](BrizProject &p) { p.chordsURL = QUrl::fromLocalFile(chords); }));
    });
    ended &= runCase("score (a bar every 80 bytes)", score, [&] {
        ChartDocumentStore::loadOrCreate(
            project(3, [&](BrizProject &p) { p.mscxURL = QUrl::fromLocalFile(score); }));
    });
    ended &= runCase("1000 BPM over 1e308 s", tempo, [&] {
        ChartDocumentStore::loadOrCreate(project(4, [&](BrizProject &p) {
            p.bpm = 1000;
            p.duration = 1e308;
            p.chordsURL = QUrl::fromLocalFile(chords + QStringLiteral(".none"));
        }));
    });
    // Just under the tempo cap: read and parsed whole, then refused by the chart's bound.
    const QString nearCap = folder + QStringLiteral("/near Metro.json");
    kTarget = bench::sized<qint64>(31 * 1024 * 1024, 32 * 1024);
    writeLarge(
        nearCap, "{\"beats\":[0", [](qint64 i) { return "," + QByteArray::number(double(i + 1) / 1000); },
        "]}");
    ended &= runCase("tempo file just under its cap", nearCap, [&] {
        ChartDocumentStore::loadOrCreate(
            project(5, [&](BrizProject &p) { p.metroURL = QUrl::fromLocalFile(nearCap); }));
    });
    ended &= runCase("60,000 chords in a voiceless bar", harmonies,
                     [&] { MSCXChartCodec::read(QUrl::fromLocalFile(harmonies), QString(), QString()); });
    return ended ? 0 : 1;
}
