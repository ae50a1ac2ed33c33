// The transcriptions page over a library of 1,000 transcriptions: time from the page's creation to
// its first frame (target under 100 ms), and one search keystroke end to end, store filter and
// view update up to the next frame (target under 16 ms). Run under a display or offscreen. Beside
// each elapsed time goes the process's CPU time, which a busy machine does not inflate.
#include "BenchQuick.h"
#include "RecordingDesktopServices.h"
#include "ScreensTestSupport.h"
#include "ui/WorkspaceTools.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)

using namespace brisola;

namespace {

// Runs events until the window has drawn one more frame.
void waitForFrame(QQuickWindow &window)
{
    bool drawn = false;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window.update();
    while (!drawn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
}

// CPU time of the whole process, in milliseconds: the page's work, whatever thread it runs on.
double cpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QTemporaryDir dir;
    auto store = test::makeScreenStore(dir);
    std::vector<BrizProject> records;
    const int transcriptions = bench::sized(1000, 5);
    for (int i = 0; i < transcriptions; ++i) {
        BrizProject project =
            test::screenProject(dir.filePath(QStringLiteral("Song %1").arg(i)),
                                QStringLiteral("Song %1").arg(i), {}, QStringLiteral("s.pdf"));
        project.bpm = 80 + i % 60;
        project.created = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(12, 0));
        records.push_back(project);
    }
    store->setProjects(records);
    RecordingDesktopServices desktop;
    WorkspaceTools tools;

    QQuickWindow window;
    window.resize(1440, 900);
    window.show();
    waitForFrame(window);

    QQmlEngine engine;
    // In the application the page opens in an engine that has already loaded the modules every
    // page shares (and the plugins they pull in, the multimedia one among them); only the page
    // itself is timed here.
    QQmlComponent shared(&engine);
    shared.setData(
        "import QtQuick\nimport QtQuick.Controls.Basic\nimport Brisola.Ui\nimport Brisola.Library\nItem {}",
        QUrl());
    delete shared.create();
    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Screens/LibraryView.qml")));
    QElapsedTimer timer;
    timer.start();
    const double pageCpuStart = cpuMilliseconds();
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("store"), QVariant::fromValue(store.get())},
         {QStringLiteral("tools"), QVariant::fromValue(&tools)},
         {QStringLiteral("desktop"), QVariant::fromValue(static_cast<QObject *>(&desktop))},
         // The application's screens: no transcription is opened here, so none is loaded.
         {QStringLiteral("workspaceScreens"),
          QVariantMap{{QStringLiteral("chartEditorScreen"),
                       QStringLiteral("qrc:/qt-project.org/imports/Brisola/Editor/ChartEditorView.qml")},
                      {QStringLiteral("scoreReaderScreen"),
                       QStringLiteral("qrc:/qt-project.org/imports/Brisola/Reader/ScoreReaderView.qml")}}},
         {QStringLiteral("width"), 1200},
         {QStringLiteral("height"), 860}});
    auto *page = qobject_cast<QQuickItem *>(object);
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    waitForFrame(window);
    std::printf(
        "library page, %d transcriptions: first frame after %.1f ms, %.1f ms of CPU (target < 100 ms)\n",
        transcriptions, static_cast<double>(timer.nsecsElapsed()) / 1e6, cpuMilliseconds() - pageCpuStart);

    QStringList typed{QStringLiteral("S"),       QStringLiteral("So"),
                      QStringLiteral("Son"),     QStringLiteral("Song"),
                      QStringLiteral("Song "),   QStringLiteral("Song 1"),
                      QStringLiteral("Song 12"), QStringLiteral("Song 1"),
                      QStringLiteral("Song "),   QString()};
    if (bench::quick())
        typed = {QStringLiteral("Song 1")};
    double worst = 0;
    double total = 0;
    double worstCpu = 0;
    double totalCpu = 0;
    for (const QString &query : typed) {
        timer.restart();
        const double cpuStart = cpuMilliseconds();
        store->setQuery(query);
        waitForFrame(window);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double cpu = cpuMilliseconds() - cpuStart;
        worstCpu = std::max(worstCpu, cpu);
        totalCpu += cpu;
        worst = std::max(worst, ms);
        total += ms;
    }
    const auto keystrokes = static_cast<double>(typed.size());
    std::printf(
        "search keystroke to next frame: mean %.2f ms, worst %.2f ms; CPU mean %.2f ms, worst %.2f ms; "
        "over %lld keystrokes (target < 16 ms)\n",
        total / keystrokes, worst, totalCpu / keystrokes, worstCpu, static_cast<long long>(typed.size()));
    delete page;
    return 0;
}
