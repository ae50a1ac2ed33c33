// What the score page view's drawn pages cost the application. Each case runs in a process of its
// own: a 1440 x 900 view on an offscreen window opens a score and scrolls it end to end, one
// screen at a time (or as many as the argument says), waiting at each screen until it is drawn (a
// screen not drawn in 30 s is counted and passed); printed are the resident memory the process
// grew by (at the end and at its peak) and how long the screens took to be drawn. Target: under
// 100 MB of growth for ten 72 x 14,400 pt pages scrolled end to end. The way memory is read is
// checked first on an allocation of known size.
#include "BenchQuick.h"
#include "EngineScoreFile.h"
#include "ProcessMemory.h"
#include "TallPagesFixture.h"

#include "reader/ScorePageView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace brisola;

namespace {

constexpr double mib = 1024.0 * 1024.0;
constexpr int screenLimitMs = 30'000;

// Runs `body` in a child process with an application of its own; whether it succeeded.
bool inChild(int argc, char **argv, double scaleFactor, const std::function<bool()> &body)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (scaleFactor != 1)
            qputenv("QT_SCALE_FACTOR", QByteArray::number(scaleFactor));
        QGuiApplication app(argc, argv);
        const bool ok = body();
        std::fflush(stdout);
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::printf("  the case %s\n", WIFEXITED(status) ? "failed" : "crashed");
    return false;
}

bool knownAllocation()
{
    const double before = static_cast<double>(test::statusBytes("VmRSS"));
    QImage block(5120, 5120, QImage::Format_ARGB32_Premultiplied);
    block.fill(Qt::white);
    const double after = static_cast<double>(test::statusBytes("VmRSS"));
    std::printf("known allocation: %.1f MiB allocated and written, resident memory grew %.1f MiB\n",
                static_cast<double>(block.sizeInBytes()) / mib, (after - before) / mib);
    return !block.isNull();
}

// Opens the score, then, when `scroll`, scrolls to the end `screensPerStep` screens at a time,
// waiting at each screen until nothing is left to draw (at most screenLimitMs).
bool scrollThrough(const char *name, const QString &path, bool scroll, int screensPerStep)
{
    QQuickWindow window;
    window.resize(1440, 900);
    auto *view = new ScorePageView(window.contentItem());
    view->setSize(QSizeF(1440, 900));
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Drawn once the file is read, no render is under way and a frame has been painted since.
    const auto waitDrawn = [&] {
        int idleSince = -1;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < screenLimitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (view->loading() || view->pendingRenders() > 0) {
                idleSince = -1;
            } else if (idleSince < 0) {
                // The frame that shows the last tiles may have gone by already: one more is asked for.
                idleSince = frames;
                view->update();
            } else if (frames > idleSince) {
                return true;
            }
        }
        return false;
    };

    const double base = static_cast<double>(test::statusBytes("VmRSS"));
    test::resetPeakMemory();
    QElapsedTimer total;
    total.start();
    view->setSource(QUrl::fromLocalFile(path));
    int undrawn = waitDrawn() ? 0 : 1;
    const double opened = static_cast<double>(total.elapsed());
    int screens = 1;
    std::vector<double> waits;
    if (scroll) {
        for (;;) {
            const double y = view->contentY();
            view->scrollBy(0, view->height() * screensPerStep);
            if (view->contentY() == y)
                break;
            QElapsedTimer clock;
            clock.start();
            undrawn += waitDrawn() ? 0 : 1;
            waits.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            ++screens;
        }
    }
    const double grown = (static_cast<double>(test::statusBytes("VmRSS")) - base) / mib;
    const double peak = (static_cast<double>(test::statusBytes("VmHWM")) - base) / mib;
    std::sort(waits.begin(), waits.end());
    double sum = 0;
    for (double w : waits)
        sum += w;
    std::printf("%s (%.1f KB, %d pages at %.3f px/pt, dpr %.0f): opened in %.0f ms", name,
                static_cast<double>(QFileInfo(path).size()) / 1024, view->pageCount(),
                view->pageScale() * window.effectiveDevicePixelRatio(), window.effectiveDevicePixelRatio(),
                opened);
    if (!waits.empty())
        std::printf("; %d screens, %d apart, scrolled in %.1f s, each drawn in %.0f ms mean, %.0f ms worst",
                    screens, screensPerStep, static_cast<double>(total.elapsed()) / 1000,
                    sum / static_cast<double>(waits.size()), waits.back());
    if (undrawn > 0)
        std::printf("; %d screen(s) not drawn in %d s", undrawn, screenLimitMs / 1000);
    std::printf("; resident memory grew %.0f MiB, peak %.0f MiB above the start (target under 100 MB)\n",
                grown, peak);
    return view->pageCount() > 0 && (undrawn == 0 || !bench::quick());
}

QString engineScore(const QTemporaryDir &dir, int bars)
{
    return bench::writeEngineScore(dir.filePath(QStringLiteral("engine.pdf")), bars);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    const int screensPerStep = bench::quick() ? 40 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("tall1.pdf"));
    const QString ten = dir.filePath(QStringLiteral("tall10.pdf"));
    test::writeTallPages(one, 1);
    test::writeTallPages(ten, bench::sized(10, 2));
    const QString score = engineScore(dir, bench::sized(200, 8));
    bool ok = inChild(argc, argv, 1, knownAllocation);
    const auto scrolled = [&](const char *name, const QString &path, bool scroll, double dpr) {
        return inChild(argc, argv, dpr, [&] { return scrollThrough(name, path, scroll, screensPerStep); });
    };
    ok = scrolled("one 72 x 14400 pt page, opened", one, false, 1) && ok;
    ok = scrolled("ten 72 x 14400 pt pages, scrolled end to end", ten, true, 1) && ok;
    for (double dpr : {1.0, 2.0})
        ok = scrolled("engine score, scrolled end to end", score, true, dpr) && ok;
    return ok ? 0 : 1;
}
