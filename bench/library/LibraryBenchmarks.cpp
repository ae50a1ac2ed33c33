// Library figures over a generated library of 1,000 transcriptions: a warm rescan (target: under
// 500 ms) and one search keystroke through the store and its list model (target: under 5 ms).

#include "QuickBenchmarks.h"

#include "library/ProjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace brisola;

namespace {

// Must be set before library() is first called, because the Library constructor reads it; main
// sets it before running the benchmarks.
int kTranscriptions = 0; // set in main

// Writes only if the file opens; a failure to open is not reported.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A transcription folder as an import leaves it, with a four-minute tempo file and chords file.
void makeTranscription(const QDir &root, int n)
{
    const QString title = QStringLiteral("Song %1").arg(n);
    const QString folder = root.filePath(QStringLiteral("song-%1").arg(n));
    QDir().mkpath(folder + QStringLiteral("/Stems"));
    QByteArray beats, downbeats, chords;
    // 480 beats 0.5 s apart make 240 s; beat % 3 adds 0, 0.01 or 0.02 s, so beat 5 gets t = 2.520.
    // Every fourth beat is also a downbeat, and every second beat gets a chord line, the first
    // being No Chord.
    for (int beat = 0; beat < 480; ++beat) {
        const QByteArray t = QByteArray::number(0.5 * beat + 0.01 * (beat % 3), 'f', 3);
        // The comma is written only before the second and later elements, so each JSON array stays
        // valid.
        beats += (beat ? "," : "") + QByteArray("{\"t\":") + t +
                 ",\"beat\":" + QByteArray::number(beat % 4 + 1) + "}";
        if (beat % 4 == 0)
            downbeats += (beat ? "," : "") + QByteArray("{\"t\":") + t + "}";
        if (beat % 2 == 0)
            chords += t + (beat == 0 ? " No Chord\n" : " Am7/G\n");
    }
    write(folder + u'/' + title + QStringLiteral(" Metro.json"),
          "{\"initial\":{\"duration\":240.0,\"beats\":[" + beats + "],\"downbeats\":[" + downbeats +
              "],\"time_signatures\":[{\"signature\":\"4/4\",\"t\":0}]}}");
    write(folder + u'/' + title + QStringLiteral(" Chords.txt"), chords);
    // Folders where n is a multiple of 3 (0, 3, 6, …) are Vocal Chart; the rest are Chart.
    write(folder + QStringLiteral("/.brisola-kind"), n % 3 ? "Chart" : "Vocal Chart");
    // Each remaining file holds a single "x", so the folder has every file an import leaves
    // without their contents.
    for (const QString &name : {title + QStringLiteral(".pdf"), title + QStringLiteral(".mscx"),
                                QStringLiteral("take.mp3"), QStringLiteral("chart.brizchart"),
                                QStringLiteral("chart.brizchart.bak"), QStringLiteral("sections.json")})
        write(folder + u'/' + name, "x");
}

struct Library {
    QTemporaryDir dir;
    QString root;

    Library()
    {
        root = QDir(dir.path()).filePath(QStringLiteral("Library"));
        QDir().mkpath(root);
        for (int n = 0; n < kTranscriptions; ++n)
            makeTranscription(QDir(root), n);
    }
};

// The static builds the library once, on first use, and both benchmarks share it; its temporary
// directory is removed at exit.
Library &library()
{
    static Library shared;
    return shared;
}

void rescan(benchmark::State &state)
{
    const ProjectScanner scanner{library().root};
    // This untimed scan fills the file system cache, so the loop measures a warm rescan.
    scanner.scan(); // warm the file system cache
    for (auto _ : state) {
        std::vector<BrizProject> projects = scanner.scan();
        // Each generated folder must come back as exactly one project; any other count marks the
        // run as failed.
        if (projects.size() != std::size_t(kTranscriptions))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(projects);
    }
}
BENCHMARK(rescan)->Unit(benchmark::kMillisecond);

void searchKeystroke(benchmark::State &state)
{
    // A stub engine that returns empty results, so the store can be built without starting a
    // server; searching never calls it.
    class NoEngine final : public EngineService {
    public:
        QCoro::Task<RenderedSheet> renderVelora(QString, QString, QString, bool, EngineProgressFn) override
        {
            co_return RenderedSheet{};
        }
        QCoro::Task<std::map<QString, QString>> separateStems(QString, EngineProgressFn) override
        {
            co_return {};
        }
        QCoro::Task<QList<EngineSection>> analyzeSections(QString, EngineProgressFn) override
        {
            co_return {};
        }
        QCoro::Task<> stopServer() override { co_return; }
    };
    QTemporaryDir documents;
    ProjectStore::Options options;
    // The store's project-folders file goes into a temporary directory.
    options.projectFoldersPath = QDir(documents.path()).filePath(QStringLiteral("project-folders.json"));
    ProjectStore store(ProjectScanner{library().root}, std::make_unique<NoEngine>(), options);
    // The library is loaded once before timing, so each iteration measures only the query.
    store.reload();
    // Typing "song 12" and deleting it again: each step narrows or widens the list model.
    const QString typed = QStringLiteral("song 12");
    // The lengths 1 to 7 and then 6 down to 0 give 14 queries, from "s" through "song 12" back to
    // the empty query; the loop cycles through them one per iteration.
    std::vector<QString> steps;
    for (qsizetype n = 1; n <= typed.size(); ++n)
        steps.push_back(typed.left(n));
    for (qsizetype n = typed.size() - 1; n >= 0; --n)
        steps.push_back(typed.left(n));
    std::size_t i = 0;
    for (auto _ : state) {
        store.setQuery(steps[i++ % steps.size()]);
        // Reading the model's count makes each query's result be used, so it is part of what is
        // timed.
        benchmark::DoNotOptimize(store.filteredProjectsModel()->count());
    }
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    // 1000 transcriptions normally, 3 in a quick run.
    kTranscriptions = bench::sized(1000, 3);
    QCoreApplication app(argc, argv);
    std::printf("Library of %d generated transcriptions; targets: rescan < 500 ms warm, keystroke < 5 ms.\n",
                kTranscriptions);
    return bench::runBenchmarks(argc, argv);
}
