// Chart output figures: printing a ten-page chart to PDF (target under 3 s from page text to
// finished file, and below headless Chromium printing the same page, measured beside it); loading
// the editor page of 100 measures (target under 300 ms), and an edit, an undo or a structure
// change reaching the page in the editor's view in place and drawn (target under 100 ms). Run
// under an X server or with QT_QPA_PLATFORM=offscreen; as root the web engine also needs
// QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox. BRISOLA_BENCH_PDF=<path> keeps the PDF.
#include "DemoChart.h"
#include "QuickBenchmarks.h"

#include "chart/BrizProject.h"
#include "render/ChartA4Heading.h"
#include "render/ChartA4Layout.h"
#include "render/ChartHTMLRenderer.h"
#include "render/FontLoader.h"
#include "render/output/ChartHTMLPDF.h"
#include "render/output/ChartPageSchemeHandler.h"
#include "render/output/web/ChartWebViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <poppler/qt6/poppler-qt6.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

using namespace brisola;

namespace {

QCoro::Task<void> settle(QCoro::Task<void> task, bool *done, std::exception_ptr *error, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

void run(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    auto settled = settle(std::move(task), &done, &error, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

ChartA4Layout layoutOf(const ChartDocument &document)
{
    BrizProject project;
    project.title = document.metadata.title;
    return ChartA4Layout::make(document, ChartA4Heading(document, project), QSizeF(595.28, 841.89));
}

ChartA4Layout layoutOf(int measures)
{
    return layoutOf(test::demoChart(measures));
}

// The editor's chart view as the application shows it: the web view in the chart pane of a
// 1440 x 900 window, driven by its controller, zoomed to the pane's width.
class EditorView {
public:
    EditorView()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_engine.loadData(R"QML(
            import QtQuick
            import QtQuick.Window
            import Brisola.Render.Web
            Window {
                width: 1160; height: 740; visible: true
                readonly property string drawn: chart.webView.title
                // After the frame that follows every script sent so far, the page says so in its title.
                function mark(count) {
                    chart.webView.runJavaScript("requestAnimationFrame(() => setTimeout(() => " +
                                                "{ document.title = 'drawn " + count + "' }))")
                }
                ChartWebView { id: chart; anchors.fill: parent; paneWidth: 1208 }
            })QML");
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
        m_controller = m_window ? m_window->findChild<ChartWebViewController *>() : nullptr;
        if (!m_controller)
            return;
        // Connected after the view's own handler: the mark runs in the page after the script.
        QObject::connect(m_controller, &ChartWebViewController::scriptRequested,
                         [this] { QMetaObject::invokeMethod(m_window, "mark", Q_ARG(QVariant, ++m_marks)); });
    }
    bool isValid() const { return m_controller != nullptr; }

    bool show(const ChartA4Layout &layout)
    {
        m_controller->setChartLayout(layout);
        m_controller->setStructure(1);
        // Once loaded, the same layout again: the page has then taken its fonts and drawn.
        return waitFor([this] {
                   return !m_controller->isLoading() && m_controller->coordinator().isPageLoaded();
               }) &&
               update(layout);
    }

    // Hands the view a new layout; returns once the page has run every script it was sent and
    // drawn the frame after them.
    bool update(const ChartA4Layout &layout)
    {
        const int marks = m_marks;
        m_controller->setChartLayout(layout);
        return waitFor([&] {
            return m_marks > marks &&
                   m_window->property("drawn").toString() == QStringLiteral("drawn %1").arg(m_marks);
        });
    }

private:
    // Checks on every change the view reports, never by spinning: the page process needs the CPU.
    bool waitFor(const std::function<bool()> &done)
    {
        QEventLoop loop;
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        const QList<QMetaObject::Connection> connections{
            QObject::connect(m_window, SIGNAL(drawnChanged()), &loop, SLOT(quit())),
            QObject::connect(m_controller, &ChartWebViewController::loadingChanged, &loop, check)};
        timeout.start(20000);
        while (!done() && timeout.isActive())
            loop.exec();
        for (const auto &connection : connections)
            QObject::disconnect(connection);
        return done();
    }

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    ChartWebViewController *m_controller = nullptr;
    int m_marks = 0;
};

// From a new layout handed to the editor's view until the page has taken it in place, divided
// its sheets again and the window has drawn it. `structural` moves a line break, which changes
// every system after it.
void updateInPlace(benchmark::State &state, bool structural)
{
    ChartDocument document = test::demoChart(int(state.range(0)));
    const ChartA4Layout before = layoutOf(document);
    if (structural)
        document.measures[1].breakAfter = true;
    else
        document.measures[1].chords[0].symbol = QStringLiteral("F6");
    const ChartA4Layout after = layoutOf(document);

    EditorView view;
    if (!view.isValid() || !view.show(before)) {
        state.SkipWithError("the editor's chart view did not show the page");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!view.update(flip ? after : before)) {
            state.SkipWithError("the page did not take the new layout");
            return;
        }
    }
    state.counters["targetMs"] = 100;
}

void BM_EditReachesTheEditorPage(benchmark::State &state)
{
    updateInPlace(state, false);
}

void BM_StructureChangeReachesTheEditorPage(benchmark::State &state)
{
    updateInPlace(state, true);
}

int pageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::loadFromData(file.readAll());
    return pdf ? pdf->numPages() : 0;
}

void BM_PrintTenPageChart(benchmark::State &state)
{
    const ChartA4Layout layout = layoutOf(int(state.range(0)));
    const QString html = ChartHTMLRenderer::page(layout, false, {});
    QTemporaryDir dir;
    const QString path = qEnvironmentVariableIsSet("BRISOLA_BENCH_PDF")
                             ? qEnvironmentVariable("BRISOLA_BENCH_PDF")
                             : dir.filePath(QStringLiteral("chart.pdf"));
    for (auto _ : state) {
        try {
            run(ChartHTMLPDF::writePage(html, layout.heading.title, path));
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.counters["pages"] = pageCount(path);
    state.counters["pageMB"] = double(html.toUtf8().size()) / 1e6;
    state.counters["targetMs"] = 3000; // and below BM_ChromiumPrintsTheSamePage
}

// The peer: headless Chromium printing the same page text from a file, process start included
// (its own figure for the same HTML; ours must stay below it).
void BM_ChromiumPrintsTheSamePage(benchmark::State &state)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        state.SkipWithError("chromium is not installed");
        return;
    }
    const ChartA4Layout layout = layoutOf(int(state.range(0)));
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("chart.html"));
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    {
        QFile file(html);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the page could not be written");
            return;
        }
        file.write(ChartHTMLRenderer::page(layout, false, {}).toUtf8());
    }
    if (const QString keep = qEnvironmentVariable("BRISOLA_BENCH_HTML"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(html, keep);
    }
    for (auto _ : state) {
        QProcess process;
        process.start(chromium,
                      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                       QStringLiteral("--disable-gpu"), QStringLiteral("--no-pdf-header-footer"),
                       QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                       QStringLiteral("--print-to-pdf=") + pdf, QUrl::fromLocalFile(html).toString()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("chromium did not print the page");
            return;
        }
    }
    state.counters["pages"] = pageCount(pdf);
}

// What the editor's web view does when it first shows a chart (or after a failed load): render
// the editable page, serve it from memory and load it until the load finishes.
void BM_ReloadEditorPage(benchmark::State &state)
{
    const ChartA4Layout layout = layoutOf(int(state.range(0)));
    QWebEngineProfile profile;
    ChartPageSchemeHandler *pages = ChartPageSchemeHandler::forProfile(&profile);
    auto page = std::make_unique<QWebEnginePage>(&profile);
    double renderMs = 0;
    for (auto _ : state) {
        QElapsedTimer render;
        render.start();
        const QUrl url = pages->publish(ChartHTMLRenderer::page(layout, true, {}).toUtf8());
        renderMs += double(render.nsecsElapsed()) / 1e6;
        QEventLoop loop;
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        page->load(url);
        loop.exec();
        pages->withdraw(url);
    }
    state.counters["renderMs"] = renderMs / double(state.iterations());
    state.counters["targetMs"] = 300;
    page.reset();
}

// Registered once the run is known: a quick run takes one iteration of each on a chart of a few
// measures, and leaves out the peer, which is not this program's code.
void registerBenchmarks()
{
    const auto add = [](const char *name, void (*function)(benchmark::State &), int measures,
                        int iterations) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(bench::sized(measures, 4))
            ->Iterations(bench::iterations(iterations))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("BM_EditReachesTheEditorPage", BM_EditReachesTheEditorPage, 100, 20);
    add("BM_StructureChangeReachesTheEditorPage", BM_StructureChangeReachesTheEditorPage, 100, 20);
    add("BM_PrintTenPageChart", BM_PrintTenPageChart, 220, 5);
    if (!bench::quick())
        add("BM_ChromiumPrintsTheSamePage", BM_ChromiumPrintsTheSamePage, 220, 3);
    add("BM_ReloadEditorPage", BM_ReloadEditorPage, 100, 10);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    // The web engine refuses to start as root inside its sandbox; only the environment may lift it.
    if (geteuid() == 0 && !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox")) {
        std::printf("render_output_bench skipped: as root the web engine needs "
                    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox\n");
        return bench::quick() ? 1 : 0;
    }
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    FontLoader::registerBrandFonts();
    registerBenchmarks();
    return bench::runBenchmarks(argc, argv);
}
