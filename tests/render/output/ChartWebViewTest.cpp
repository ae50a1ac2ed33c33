/*
 * Drives the real ChartWebView QML item in a visible window with a live web page. The fixture
 * loads a window whose exec function runs a script in the view and stores its answer, finds the
 * item's ChartWebViewController, and shows a fixed page with an editable chord cell, a clickable
 * beat and an editable notes block. Tests act through scripts, key clicks and controller setters,
 * then wait for signals, page text or zoom. ChartView adds a second window on the same engine to
 * compare an in-place update with a fresh load and to see which thread writes the page.
 */
#include "ChartPageFixture.h"
#include "DemoChart.h"

#include "chart/BrizProject.h"
#include "render/ChartA4Heading.h"
#include "render/ChartTextEditing.h"
#include "render/output/web/ChartWebViewController.h"

#include "TestLoop.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

// Links the statically built plugin behind the Brisola.Render.Web import the QML below uses.
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

using namespace brisola;

namespace {

const QString measure = QStringLiteral("11111111-2222-4333-8444-555555555555");

// arg fills every %1 with the same id, so the chord cell and the beat hit area name one measure.
// The cell sits at beat 1.5 with an empty data-id, the hit area at beat 2, and the memo holds
// "first".
const QString systemMarkup =
    QStringLiteral(
        "<div class=\"system\"><div class=\"chords\"><span class=\"measure\">"
        "<span class=\"cell\" data-kind=\"chord\" data-measure=\"%1\" data-beat=\"1.5\" data-id=\"\" "
        "contenteditable=\"plaintext-only\">Am7</span></span></div>"
        "<div class=\"stafframe\"><svg class=\"staff\" viewBox=\"0 0 100 32.875\" height=\"32.875px\">"
        "<g class=\"beat\"><rect class=\"beatbox\"/><rect class=\"beathit\" data-measure=\"%1\" "
        "data-beat=\"2\" "
        "x=\"0\" y=\"0\" width=\"100\" height=\"32.875\"/></g></svg></div></div>"
        "<div class=\"system memo\"><span class=\"kind\">Notes</span><div class=\"pencil\" "
        "data-kind=\"notes\" "
        "contenteditable=\"plaintext-only\">first</div></div>")
        .arg(measure);

// Builds the layout as the editor would: the heading takes its title from the document's metadata,
// on a 595.28 × 841.89 point sheet.
ChartA4Layout layoutOf(const ChartDocument &document)
{
    BrizProject project;
    project.title = document.metadata.title;
    return ChartA4Layout::make(document, ChartA4Heading(document, project), QSizeF(595.28, 841.89));
}

// The web engine's page processes started by this test program: those its zygotes forked.
QList<int> ownRendererProcesses()
{
    // Reads a process's parent id from /proc/<pid>/stat, or 0 when it cannot be read. The command
    // name is in parentheses and may hold spaces or ')', so fields are split after the last ')'
    // and the space after it: field 0 is the state, field 1 the parent id.
    const auto parentOf = [](int pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields[1].toInt() : 0;
    };
    QList<int> found;
    // Linux only: each numeric entry in /proc is a process.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("QtWebEngineProcess"))
            continue;
        // Direct children of this program are the engine's zygote processes, not page processes.
        if (parentOf(pid) == int(getpid()))
            continue; // a zygote itself
        // Walks up the ancestors until pid 1 or an unreadable parent; a process counts only if
        // this program is among them, so engine processes of other programs are left alone.
        for (int up = parentOf(pid); up > 1; up = parentOf(up)) {
            if (up == int(getpid())) {
                found.append(pid);
                break;
            }
        }
    }
    return found;
}

class ChartWebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static QML modules live in the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // At this width the pane's zoom starts at about 1.0; exec counts answers so run() can tell
        // a new one from the last.
        engine.loadData(R"(
            import QtQuick
            import QtQuick.Window
            import Brisola.Render.Web
            Window {
                width: 1255; height: 800; visible: true
                property var result
                property int results: 0
                function exec(script) {
                    chart.webView.runJavaScript(script, r => { result = r; results++ })
                }
                ChartWebView { id: chart; objectName: "chart"; anchors.fill: parent }
            })");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        chart = window->findChild<QQuickItem *>(QStringLiteral("chart"));
        ASSERT_TRUE(chart);
        controller = chart->findChild<ChartWebViewController *>();
        ASSERT_TRUE(controller);
        view = qvariant_cast<QQuickItem *>(chart->property("webView"));
        ASSERT_TRUE(view);
        // Every full load in these tests shows the fixed page built from systemMarkup.
        controller->setPageRenderer([](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) {
            return test::chartPage(QStringLiteral("editable"), systemMarkup);
        });
        showPage(1);
    }

    // Waits for the new page itself: until the request is made the old page still counts as
    // loaded. Messages posted before the channel connects wait in the bridge, so nothing else is
    // waited for.
    void showPage(qint64 structure)
    {
        const QUrl before = controller->currentPage();
        controller->setStructure(structure);
        ASSERT_TRUE(test::waitUntil(
            [&] { return controller->currentPage() != before && controller->coordinator().isPageLoaded(); }));
        // Then waits until scripts on the new page see window.webkit.
        ASSERT_TRUE(test::waitUntil([&] { return run(QStringLiteral("!!window.webkit")).toBool(); }));
    }

    // Waits for the answer by watching the results counter; if the wait runs out it returns
    // whatever result was stored last.
    QVariant run(const QString &script)
    {
        const int before = window->property("results").toInt();
        QMetaObject::invokeMethod(window, "exec", Q_ARG(QVariant, script));
        test::waitUntil([&] { return window->property("results").toInt() > before; });
        return window->property("result");
    }

    // Window activation and view focus let QTest key clicks reach the page; focusing the element
    // by script then makes the page report typing, which sets the global flag being waited for.
    void focusField(const QString &selector)
    {
        window->requestActivate();
        view->forceActiveFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        run(QStringLiteral("document.querySelector('%1').focus()").arg(selector));
        ASSERT_TRUE(test::waitUntil([] { return ChartTextEditing::isActive(); }));
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *chart = nullptr;
    QQuickItem *view = nullptr;
    ChartWebViewController *controller = nullptr;
};

TEST_F(ChartWebViewTest, aClickOnABeatReachesTheEditorAsASeek)
{
    QSignalSpy seeks(chart, SIGNAL(seek(QString, int)));
    // A synthetic click that bubbles like a real one; the hit area carries the measure and beat 2.
    run(QStringLiteral(
        "document.querySelector('.beathit').dispatchEvent(new MouseEvent('click', {bubbles: true}))"));
    ASSERT_TRUE(test::waitUntil([&] { return seeks.size() == 1; }));
    EXPECT_EQ(seeks.at(0).at(0).toString(), measure);
    EXPECT_EQ(seeks.at(0).at(1).toInt(), 2);
}

TEST_F(ChartWebViewTest, typingInAChordCellEndsInOneEdit)
{
    QSignalSpy edits(chart, SIGNAL(edit(QVariant)));
    focusField(QStringLiteral(".cell"));
    // Return commits the chord cell: one edit arrives and typing ends.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return edits.size() == 1; }));
    EXPECT_FALSE(ChartTextEditing::isActive());
    const auto edit = edits.at(0).at(0).value<ChartEdit>();
    EXPECT_EQ(edit.kind, QStringLiteral("chord"));
    EXPECT_EQ(edit.measureText(), measure);
    // Beat and id come from the cell's data attributes; the empty data-id gives no item id.
    EXPECT_EQ(edit.beat, 1.5);
    EXPECT_FALSE(edit.itemID);
    EXPECT_EQ(edit.text, QStringLiteral("Am7"));
}

TEST_F(ChartWebViewTest, escapeCommitsLikeEnter)
{
    QSignalSpy edits(chart, SIGNAL(edit(QVariant)));
    focusField(QStringLiteral(".cell"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return edits.size() == 1; }));
    EXPECT_FALSE(ChartTextEditing::isActive());
    EXPECT_EQ(edits.at(0).at(0).value<ChartEdit>().kind, QStringLiteral("chord"));
}

TEST_F(ChartWebViewTest, enterInTheNotesBlockAddsALine)
{
    QSignalSpy edits(chart, SIGNAL(edit(QVariant)));
    focusField(QStringLiteral(".pencil"));
    // Puts the caret after the existing text, so the new line follows "first".
    run(QStringLiteral("getSelection().selectAllChildren(document.querySelector('.pencil'));"
                       "getSelection().collapseToEnd()"));
    QTest::keyClick(window, Qt::Key_Return);
    for (const char c : std::string("second"))
        QTest::keyClick(window, c);
    // Key events and scripts reach the page on different paths: blur only once the keys are in.
    ASSERT_TRUE(test::waitUntil([&] {
        return run(QStringLiteral("document.querySelector('.pencil').innerText")).toString() ==
               QStringLiteral("first\nsecond");
    }));
    // Return in the notes block only adds a line: nothing is committed and typing goes on until
    // blur.
    EXPECT_EQ(edits.size(), 0);
    EXPECT_TRUE(ChartTextEditing::isActive());
    run(QStringLiteral("document.activeElement.blur()"));
    ASSERT_TRUE(test::waitUntil([&] { return edits.size() == 1; }));
    const auto edit = edits.at(0).at(0).value<ChartEdit>();
    EXPECT_EQ(edit.kind, QStringLiteral("notes"));
    // Notes belong to no measure, so the edit has no measure id and beat 0.
    EXPECT_FALSE(edit.measureID);
    EXPECT_EQ(edit.beat, 0);
    EXPECT_EQ(edit.text, QStringLiteral("first\nsecond"));
}

TEST_F(ChartWebViewTest, copyKeyCopiesAMeasureOnlyOutsideTextFields)
{
    QSignalSpy copies(chart, SIGNAL(copyMeasure()));
    QSignalSpy pastes(chart, SIGNAL(pasteMeasure()));
    focusField(QStringLiteral(".cell"));
    // Counts keydown events for 'c' on the page, to know when the Ctrl+C typed in the field has
    // arrived.
    run(QStringLiteral(
        "window.__keys = 0; document.addEventListener('keydown', e => window.__keys += e.key === 'c')"));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    // Key events and scripts reach the page on different paths: blur only once the key is in.
    ASSERT_TRUE(test::waitUntil([&] { return run(QStringLiteral("window.__keys")).toInt() == 1; }));
    run(QStringLiteral("document.activeElement.blur()"));
    // Outside a field Ctrl+C and Ctrl+V send copy and paste messages.
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    // Messages arrive in order: a copy from inside the field would come before this paste.
    ASSERT_TRUE(test::waitUntil([&] { return pastes.size() == 1; }));
    // Only the copy typed outside the field was sent.
    EXPECT_EQ(copies.size(), 1);
}

TEST_F(ChartWebViewTest, thePageCannotNavigateAway)
{
    const QUrl page = controller->currentPage();
    // Tries a data URL, a local file and an unknown page of the chart scheme; after 300 ms each
    // the view must still show the same page.
    for (const QString &target :
         {QStringLiteral("data:text/html,<p>other</p>"), QStringLiteral("file:///etc/hostname"),
          QStringLiteral("brisola-chart:page/unknown")}) {
        run(QStringLiteral("location.href = '%1'").arg(target));
        QTest::qWait(300);
        EXPECT_EQ(view->property("url").toUrl(), page) << target.toStdString();
    }
    // A blocked navigation leaves the page counted as loaded.
    EXPECT_TRUE(controller->coordinator().isPageLoaded());
}

// An update that arrives while a field is being typed in leaves that field alone; once it is
// left, the page comes back to what the editor holds, even when the editor kept its own text.
TEST_F(ChartWebViewTest, theFieldBeingTypedInKeepsItsTextUntilItIsLeft)
{
    QSignalSpy edits(chart, SIGNAL(edit(QVariant)));
    // Parts that differ from the loaded page only in the chord text, G7 for Am7; the memo is cut
    // from systemMarkup unchanged.
    controller->setPartsRenderer([](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) {
        const qsizetype memo = systemMarkup.indexOf(QStringLiteral("<div class=\"system memo\">"));
        ChartHTMLRenderer::PageParts parts;
        parts.header = QStringLiteral("<div class=\"header\"><span class=\"kind\">Chart</span><span "
                                      "class=\"title\">Fixture</span><span class=\"badgebox\"></span></div>");
        parts.title = QStringLiteral("Fixture");
        parts.systems = {systemMarkup.left(memo).replace(QStringLiteral(">Am7<"), QStringLiteral(">G7<"))};
        parts.memo = systemMarkup.mid(memo);
        return parts;
    });
    focusField(QStringLiteral(".cell"));
    // Text typed into the focused cell, not yet committed.
    run(QStringLiteral("document.querySelector('.cell').textContent = 'F6'"));
    // This update arrives while the cell has focus.
    controller->setStructure(2);
    // The memo is not being typed in: it takes the update.
    run(QStringLiteral("document.querySelector('.pencil').textContent = 'stale'"));
    controller->setStructure(3);
    ASSERT_TRUE(test::waitUntil([&] {
        return run(QStringLiteral("document.querySelector('.pencil').textContent")).toString() == "first";
    }));
    // The focused cell kept its typed text through both updates.
    EXPECT_EQ(run(QStringLiteral("document.querySelector('.cell').textContent")).toString(),
              QStringLiteral("F6"));

    // Left: the edit goes out, and the page shows the editor's text again.
    run(QStringLiteral("document.activeElement.blur()"));
    ASSERT_TRUE(test::waitUntil([&] { return edits.size() == 1; }));
    EXPECT_EQ(edits.at(0).at(0).value<ChartEdit>().text, QStringLiteral("F6"));
    // After the commit the editor's parts still say G7, and the page returns to them.
    EXPECT_TRUE(test::waitUntil([&] {
        return run(QStringLiteral("document.querySelector('.cell').textContent")).toString() == "G7";
    }));
}

TEST_F(ChartWebViewTest, updatesThePageInPlaceAndFollowsThePaneWidth)
{
    const QUrl first = controller->currentPage();
    // Lights beat 2 of the measure; waiting for one .lit beat shows the script reached the page.
    controller->setLitBeat(2);
    controller->setLitMeasure(measure);
    ASSERT_TRUE(test::waitUntil(
        [&] { return run(QStringLiteral("document.querySelectorAll('.beat.lit').length")).toInt() == 1; }));
    // Lighting a beat loaded no other page.
    EXPECT_EQ(controller->currentPage(), first);
    EXPECT_NEAR(view->property("zoomFactor").toDouble(), 1.0, 0.001);

    // At 500 wide the zoom drops to its lower bound, 0.75.
    window->setWidth(500);
    ASSERT_TRUE(
        test::waitUntil([&] { return std::abs(view->property("zoomFactor").toDouble() - 0.75) < 0.001; }));

    // A new structure reaches the shown page without a reload; the sounding beat stays lit.
    QSignalSpy loads(controller, &ChartWebViewController::loadingChanged);
    controller->setPartsRenderer([](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) {
        ChartHTMLRenderer::PageParts parts;
        parts.header = QStringLiteral("<div class=\"header\"><span class=\"kind\">Chart</span><span "
                                      "class=\"title\">Renamed</span><span class=\"badgebox\"></span></div>");
        parts.title = QStringLiteral("Renamed");
        QString system =
            systemMarkup.left(systemMarkup.indexOf(QStringLiteral("<div class=\"system memo\">")));
        parts.systems = {system.replace(QStringLiteral(">Am7<"), QStringLiteral(">G7<"))};
        parts.memo = systemMarkup.mid(systemMarkup.indexOf(QStringLiteral("<div class=\"system memo\">")));
        return parts;
    });
    // With a parts renderer the new structure arrives as a patch: title and chord change, while
    // the lit beat and the memo stay.
    controller->setStructure(2);
    ASSERT_TRUE(test::waitUntil([&] {
        return run(QStringLiteral("document.querySelector('.cell').textContent")).toString() == "G7";
    }));
    EXPECT_EQ(run(QStringLiteral("document.querySelector('.header .title').textContent")).toString(),
              QStringLiteral("Renamed"));
    EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('.beat.lit').length")).toInt(), 1);
    EXPECT_EQ(run(QStringLiteral("document.querySelector('.pencil').textContent")).toString(),
              QStringLiteral("first"));
    EXPECT_EQ(controller->currentPage(), first);
    EXPECT_EQ(loads.size(), 0);
}

// A second chart view beside the fixture's, drawing the real chart page.
class ChartView {
public:
    explicit ChartView(QQmlApplicationEngine &engine)
    {
        engine.loadData(R"QML(
            import QtQuick
            import QtQuick.Window
            import Brisola.Render.Web
            Window {
                width: 1255; height: 800; visible: true
                property var result
                property int results: 0
                function exec(script) {
                    chart.webView.runJavaScript(script, r => { result = r; results++ })
                }
                ChartWebView { id: chart; anchors.fill: parent }
            })QML");
        // constLast is the window this loadData call just made; window and controller stay null if
        // it failed, which the tests check.
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
        controller = window ? window->findChild<ChartWebViewController *>() : nullptr;
    }
    // Deleting the window removes this second view before the fixture's engine goes away.
    ~ChartView() { delete window; }

    // Sets the layout, then a structure to show it; returns false if the page never finishes
    // loading or its fonts never settle.
    bool load(const ChartA4Layout &layout)
    {
        controller->setChartLayout(layout);
        controller->setStructure(1);
        return test::waitUntil([&] { return controller->coordinator().isPageLoaded(); }) &&
               test::waitUntil([&] { return run(QStringLiteral("document.fonts.status")) == "loaded"; });
    }

    // Runs after every script the controller has asked the view for.
    QVariant run(const QString &script)
    {
        const int before = window->property("results").toInt();
        QMetaObject::invokeMethod(window, "exec", Q_ARG(QVariant, script));
        test::waitUntil([&] { return window->property("results").toInt() > before; });
        return window->property("result");
    }

    // Each sheet's page number and systems.
    QVariant sheets()
    {
        // One [page number text, systems markup] pair per .page element, in document order.
        return run(
            QStringLiteral("Array.from(document.querySelectorAll('.page')).map(p => "
                           "[p.querySelector('.num').textContent, p.querySelector('.systems').innerHTML])"));
    }

    QQuickWindow *window = nullptr;
    ChartWebViewController *controller = nullptr;
};

// After a change of structure the shown page is brought to the new layout in place: what is in
// view is built at once and the rest as it comes near, so that scrolled through, the page is
// the one a full load of that layout shows.
TEST_F(ChartWebViewTest, aChangeOfStructureShownInPlaceEndsAsAFullLoadOfItsLayout)
{
    // A 100-measure chart spans several sheets, so most systems start out of view.
    ChartDocument document = test::demoChart(100);
    const ChartA4Layout before = layoutOf(document);
    // A line break near the top moves every later system; bars taken out leave fewer systems.
    document.measures[1].breakAfter = true;
    // Removes 12 measures, 60 through 71.
    document.measures.erase(document.measures.begin() + 60, document.measures.begin() + 72);
    const ChartA4Layout after = layoutOf(document);

    ChartView shown(engine);
    ASSERT_TRUE(shown.controller);
    ASSERT_TRUE(shown.load(before));
    // The first requested script marks the start of the in-place update.
    QSignalSpy scripts(shown.controller, &ChartWebViewController::scriptRequested);
    shown.controller->setChartLayout(after);
    ASSERT_TRUE(test::waitUntil([&] { return !scripts.isEmpty(); }));
    // Non-memo systems with no child element yet: their place is kept in the sheet but their
    // content is not built.
    const QString standIns =
        QStringLiteral("Array.from(document.querySelectorAll('.page .systems > .system:not(.memo)'))"
                       ".filter(s => !s.firstElementChild)");
    // Those of them that overlap the viewport.
    const QString inView = standIns + QStringLiteral(".filter(s => { const b = s.getBoundingClientRect(); "
                                                     "return b.bottom > 0 && b.top < innerHeight; }).length");
    // What is in view is built at once, while further down some systems are still empty.
    EXPECT_EQ(shown.run(inView).toInt(), 0);
    EXPECT_GT(shown.run(standIns + QStringLiteral(".length")).toInt(), 0);

    const int height = shown.run(QStringLiteral("document.documentElement.scrollHeight")).toInt();
    // Scrolls 300 px at a time; at each stop the systems coming into view must fill.
    for (int y = 0; y < height; y += 300) {
        shown.run(QStringLiteral("window.scrollTo(0, %1)").arg(y));
        ASSERT_TRUE(test::waitUntil([&] { return shown.run(inView).toInt() == 0; })) << "at " << y;
    }
    // Once scrolled through, no empty system remains anywhere.
    ASSERT_TRUE(
        test::waitUntil([&] { return shown.run(standIns + QStringLiteral(".length")).toInt() == 0; }));

    // A second view loads the new layout from scratch as the reference.
    ChartView loaded(engine);
    ASSERT_TRUE(loaded.load(after));
    const QVariantList expected = loaded.sheets().toList();
    const QVariantList actual = shown.sheets().toList();
    // More than three sheets, so sheets well below the top are compared too.
    ASSERT_GT(expected.size(), 3);
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].toList().value(0).toString(), expected[i].toList().value(0).toString());
        // The systems' markup is long: only whether it matches is printed.
        EXPECT_TRUE(actual[i].toList().value(1) == expected[i].toList().value(1)) << "sheet " << i;
    }
}

// A long chart's page and its parts take tens of milliseconds to write: the page to load is
// written on a worker thread, and once it has loaded the parts written with it are the ones the
// view compares later changes with, so nothing of it is written again on the main thread.
TEST_F(ChartWebViewTest, thePageToLoadAndItsPartsAreWrittenOffTheMainThread)
{
    // Logs the thread of each renderer call; the mutex guards the lists since calls come from a
    // worker thread.
    struct Calls {
        QMutex mutex;
        QStringList pages; // "main" or "worker", one entry a call
        QStringList parts;
    } calls;
    const auto where = [] { return QThread::currentThread() == qApp->thread() ? "main" : "worker"; };
    ChartView shown(engine);
    ASSERT_TRUE(shown.controller);
    // Both renderers wrap ChartHTMLRenderer and only add the thread log.
    shown.controller->setRenderers(
        [&](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            const QMutexLocker lock(&calls.mutex);
            calls.pages << QString::fromLatin1(where());
            return ChartHTMLRenderer::page(layout, true, sections);
        },
        [&](const ChartA4Layout &layout, const ChartHTMLRenderer::SectionTitles &sections) {
            const QMutexLocker lock(&calls.mutex);
            calls.parts << QString::fromLatin1(where());
            return ChartHTMLRenderer::parts(layout, true, sections);
        });
    QSignalSpy loading(shown.controller, &ChartWebViewController::loadingChanged);
    ASSERT_TRUE(shown.load(layoutOf(test::demoChart(40))));
    // Exactly one page write and one parts write, both on the worker; the main thread writes
    // neither.
    EXPECT_EQ(calls.pages.join(QLatin1Char(',')).toStdString(), "worker");
    EXPECT_EQ(calls.parts.join(QLatin1Char(',')).toStdString(), "worker");
    // Loading from the moment the page is asked for until it has loaded.
    ASSERT_GE(loading.size(), 2);
    // The loaded page holds the chart's systems, more than five for 40 measures.
    EXPECT_GT(shown.run(QStringLiteral("document.querySelectorAll('.page .system').length")).toInt(), 5);
}

TEST_F(ChartWebViewTest, aPageProcessThatEndsLeavesAMessageInTheChartAreaNotAnEndedProgram)
{
    // The item in ChartWebView that shows the failure message.
    auto *failure = chart->findChild<QQuickItem *>(QStringLiteral("chartPageFailure"));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isVisible());
    // Only page processes descended from this program are killed, so other programs using the web
    // engine keep theirs.
    const QList<int> renderers = ownRendererProcesses();
    ASSERT_FALSE(renderers.isEmpty());
    for (const int pid : renderers)
        ::kill(pid, SIGKILL);
    // The message appears in the chart area while the test program itself keeps running.
    ASSERT_TRUE(test::waitUntil([&] { return failure->isVisible(); }));
    EXPECT_TRUE(chart->property("failure").toString().contains(QStringLiteral("cannot be shown")));

    // The next page starts a new page process and takes the message away.
    showPage(2);
    EXPECT_FALSE(failure->isVisible());
}

} // namespace
