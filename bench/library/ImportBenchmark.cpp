// Imports a 4-minute synthesised song end to end through the real analysis engine and the real
// chart PDF writer, and prints the total time and the application's own share (everything but the
// engine's render job). Target for the application's share: under 2 s.
#include "BenchQuick.h"
#include "EngineRoadSupport.h"

#include "app/AppImportServices.h"
#include "library/ProjectStore.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace brisola;

namespace {

// Times what the engine itself spends on each render.
class TimedEngine final : public EngineService {
public:
    // Wraps another engine and forwards all four calls to it, but times only renderVelora;
    // renderMs adds up every render this engine runs, and importOnce reads it once transcribe has
    // finished.
    explicit TimedEngine(std::unique_ptr<EngineService> inner) : m_inner(std::move(inner)) {}
    qint64 renderMs = 0;

    QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                            bool bassChords, EngineProgressFn progress) override
    {
        QElapsedTimer clock;
        clock.start();
        // The clock starts before the inner call, so any work the call does before its first
        // suspension is counted as engine time as well.
        QCoro::Task<RenderedSheet> rendering =
            m_inner->renderVelora(audioPath, title, sheetType, bassChords, progress);
        RenderedSheet sheet = co_await std::move(rendering);
        // The time is added rather than assigned, so two renders in one import would sum.
        renderMs += clock.elapsed();
        co_return sheet;
    }
    QCoro::Task<std::map<QString, QString>> separateStems(QString audioPath,
                                                          EngineProgressFn progress) override
    {
        return m_inner->separateStems(std::move(audioPath), std::move(progress));
    }
    QCoro::Task<QList<EngineSection>> analyzeSections(QString audioPath, EngineProgressFn progress) override
    {
        return m_inner->analyzeSections(std::move(audioPath), std::move(progress));
    }
    QCoro::Task<> stopServer() override { return m_inner->stopServer(); }

private:
    std::unique_ptr<EngineService> m_inner;
};

// Runs the real PDF writer and stores its wall time through the shared pointer, which importOnce
// also holds, so the figure can be read after the store has used its copies of the service.
QCoro::Task<void> timedPrint(std::function<QCoro::Task<void>(BrizProject)> print, BrizProject project,
                             std::shared_ptr<qint64> elapsedMs)
{
    QElapsedTimer clock;
    clock.start();
    QCoro::Task<void> printing = print(std::move(project));
    co_await std::move(printing);
    *elapsedMs = clock.elapsed();
}

// One import's results; created is what transcribe returned, and status is kept for the error
// message when it is false.
struct Figures {
    bool created = false;
    qint64 totalMs = 0, engineMs = 0, pdfMs = 0;
    QString status;
};

QCoro::Task<> importOnce(const QString &scratch, int index, Figures *figures)
{
    const QString engineRoot = QDir(scratch).filePath(QStringLiteral("engine-root"));
    // The same engine-root path that run installed the engine into; the raw pointer is kept
    // because ownership moves into the store, and it stays usable while the store lives.
    auto timed = std::make_unique<TimedEngine>(test::engineOn(engineRoot, scratch));
    TimedEngine *engine = timed.get();
    ProjectStore::Options options;
    options.documentsFolder = QDir(scratch).filePath(QStringLiteral("Documents"));
    ImportServices services = AppImportServices::standard();
    auto printMs = std::make_shared<qint64>(0);
    // The original writer is copied out before it is replaced, so the new lambda calls that writer
    // and not itself.
    const auto print = services.writeProjectPDF;
    services.writeProjectPDF = [print, printMs](BrizProject project) {
        return timedPrint(print, std::move(project), printMs);
    };
    options.importServices = services;
    ProjectStore store(ProjectScanner{QDir(scratch).filePath(QStringLiteral("Library"))}, std::move(timed),
                       options);
    store.acceptAudio(QUrl::fromLocalFile(QDir(scratch).filePath(QStringLiteral("Four Minutes.wav"))));
    store.setChartName(QStringLiteral("Four Minutes %1").arg(index));
    store.prepareDefaultSaveTarget();

    QElapsedTimer clock;
    clock.start();
    QCoro::Task<bool> transcription = store.transcribe();
    // totalMs covers the whole transcription, the engine's render and the chart PDF included; run
    // subtracts engineMs to get the application's share.
    figures->created = co_await std::move(transcription);
    figures->totalMs = clock.elapsed();
    figures->engineMs = engine->renderMs;
    figures->pdfMs = *printMs;
    figures->status = store.status();
    // The server is stopped only after the figures are taken, so its shutdown is not counted in
    // totalMs.
    QCoro::Task<> stopping = engine->stopServer();
    co_await std::move(stopping);
}

// Sets *exitCode to 1 if the setup fails or any import fails, and leaves it at 0 otherwise.
QCoro::Task<> run(int *exitCode)
{
    QTemporaryDir scratch;
    const QString error = test::installEngine(QStringLiteral(BRISOLA_ENGINE_INSTALL_SCRIPT),
                                              QStringLiteral(BRISOLA_ENGINE_SERVER),
                                              QDir(scratch.path()).filePath(QStringLiteral("engine-root")));
    if (!error.isEmpty() ||
        // A quick run imports a song as short as the end-to-end import test's.
        !test::writeSong(QDir(scratch.path()).filePath(QStringLiteral("Four Minutes.wav")),
                         bench::sized(240, 24))) {
        std::fprintf(stderr, "import_bench: setup failed: %s\n", qPrintable(error));
        *exitCode = 1;
        co_return;
    }
    // The first run includes the engine's and the web engine's start; the second is warm.
    for (int i = 1, runs = bench::sized(2, 1); i <= runs; ++i) {
        Figures figures;
        QCoro::Task<> importing = importOnce(scratch.path(), i, &figures);
        co_await std::move(importing);
        if (!figures.created) {
            std::fprintf(stderr, "import_bench: the import failed: %s\n", qPrintable(figures.status));
            *exitCode = 1;
            co_return;
        }
        std::printf(
            "import of a 4-minute song, run %d (%s): total %lld ms, engine render %lld ms, "
            "application share %lld ms (chart PDF %lld ms); target for the application's share: < 2000 ms\n",
            i, i == 1 ? "cold" : "warm", figures.totalMs, figures.engineMs,
            figures.totalMs - figures.engineMs, figures.pdfMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    // Without DISPLAY, a normal run reports a skip and exits 0, while a quick run exits 1.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The tests provide a display: there the quick run must not pass by skipping.
        if (bench::quick()) {
            std::fprintf(stderr,
                         "import_bench: the chart PDF needs an X display (run it under xvfb-run -a)\n");
            return 1;
        }
        std::printf("import_bench: skipped: the chart PDF needs an X display (run it under xvfb-run -a)\n");
        return 0;
    }
    (void)test::importWebEngineReady;
    // Forces the X11 platform plugin, which is why a display is required above.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    int exitCode = 0;
    bool done = false;
    // Sets done and quits the application once run has finished; if that happens before wrapper()
    // returns, done is already true and app.exec() is skipped.
    auto wrapper = [&]() -> QCoro::Task<> {
        QCoro::Task<> running = run(&exitCode);
        co_await std::move(running);
        done = true;
        app.quit();
    };
    // The task is held until main returns, so the coroutine stays alive while app.exec() runs.
    QCoro::Task<> task = wrapper();
    if (!done)
        app.exec();
    return exitCode;
}
