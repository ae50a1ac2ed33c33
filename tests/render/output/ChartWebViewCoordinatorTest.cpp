/*
 * Tests ChartWebViewCoordinator against a FakeHost that records loaded pages, scripts and zoom
 * changes, and tests ChartBridge::dispatch on its own. The coordinator takes a ChartWebViewRecord
 * on each update: it loads a whole page once and holds later updates while loading. After
 * didFinish it brings the page to each new revision through window.patchChart scripts carrying
 * only the systems, count, header, memo or title that differ. Lit beats, scroll targets and zoom
 * go out as separate scripts or calls without repeats. Messages from a loaded page go through
 * dispatch, which checks every field before calling a ChartBridgeActions callback.
 */
#include "render/output/ChartWebViewCoordinator.h"
#include "render/ChartTextEditing.h"

#include "core/UuidText.h"

#include "TestLoop.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace brisola;

namespace {

// Nothing is shown: each call is appended to a list, so tests can assert exactly what the
// coordinator asked for and in what order.
struct FakeHost : ChartPageHost {
    QStringList pages;
    QStringList scripts;
    // Starts at 1.0, so an update whose zoom works out to 1.0 makes no setZoom call.
    double currentZoom = 1.0;
    std::vector<double> zooms;
    void load(const QString &html) override { pages << html; }
    void runJavaScript(const QString &script) override { scripts << script; }
    double zoom() const override { return currentZoom; }
    void setZoom(double zoom) override
    {
        currentZoom = zoom;
        zooms.push_back(zoom);
    }
};

// The same identifier as a QUuid and as text; scripts and log lines are compared against the text
// form.
const QUuid measureA = *parseUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QString measureAText = QStringLiteral("11111111-2222-4333-8444-555555555555");

class ChartWebViewCoordinatorTest : public ::testing::Test {
protected:
    // The fixture's page renderer returns "page N" from the record's structure, so host.pages
    // shows which structure each full load was for.
    ChartWebViewCoordinatorTest()
        : coordinator([this](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) {
              return QStringLiteral("page %1").arg(record.structure);
          })
    {
        coordinator.setHost(&host);
        // At this pane width the zoom is exactly 1.0 (see the zoom cases below).
        record.paneWidth = 1254.56;
        // Clearing resets the record's target and counts the call, so tests see when and how often
        // the coordinator dropped a scroll target.
        record.clearScrollTarget = [this] {
            record.scrollTarget.reset();
            ++cleared;
        };
    }
    // Brings the fixture to a loaded page with an empty script log, the starting point of most
    // tests.
    void loadedPage()
    {
        coordinator.update(record);
        coordinator.didFinish(true);
        host.scripts.clear();
    }
    FakeHost host;
    ChartWebViewRecord record;
    // Declared after host and record, so both exist when the constructor wires them in.
    ChartWebViewCoordinator coordinator;
    // Parts for the in-place path: a header, a title, two systems and a memo.
    ChartHTMLRenderer::PageParts parts{
        QStringLiteral("<div class=\"header\"></div>"),
        QStringLiteral("Song"),
        {QStringLiteral("<div class=\"system\">A</div>"), QStringLiteral("<div class=\"system\">B</div>")},
        QStringLiteral("<div class=\"system memo\"></div>")};
    int cleared = 0;
};

TEST(ChartWebViewZoom, followsThePaneWidthWithinBounds)
{
    // The expected values fit (width − 24) / 1230.56 held between 0.75 and 4/3: 1000 gives 976 /
    // 1230.56, 946.92 lands exactly on 0.75, 500 is held at 0.75 and 2000 at 4/3; a zero or
    // negative width gives 4/3, not the lower bound.
    const struct {
        double width, zoom;
    } cases[] = {{1254.56, 1.0},  {500, 0.75},    {2000, 4.0 / 3.0},    {0, 4.0 / 3.0},
                 {-5, 4.0 / 3.0}, {946.92, 0.75}, {1000, 976 / 1230.56}};
    for (const auto &c : cases)
        EXPECT_NEAR(ChartWebViewCoordinator::zoomFor(c.width), c.zoom, 1e-12) << c.width;
}

TEST_F(ChartWebViewCoordinatorTest, setsTheZoomOnlyWhenItMoves)
{
    coordinator.update(record);
    EXPECT_TRUE(host.zooms.empty()); // already 1.0
    record.paneWidth = 1255.0;       // a move of 0.00036
    coordinator.update(record);
    // A move that small never reaches the host; 500 below gives 0.75, a real move, sent once.
    EXPECT_TRUE(host.zooms.empty());
    record.paneWidth = 500;
    coordinator.update(record);
    EXPECT_EQ(host.zooms, std::vector<double>{0.75});
}

// The parsed argument of the last in-place update sent to the page.
QJsonObject lastPatch(const FakeHost &host)
{
    // Searches from the newest script back, so setLit or reveal scripts sent after a patch do not
    // hide it.
    for (qsizetype i = host.scripts.size() - 1; i >= 0; --i) {
        const QString &script = host.scripts.at(i);
        const QString prefix = QStringLiteral("window.patchChart?.(");
        // The argument is the JSON between the prefix and the closing parenthesis chopped off the
        // end; an empty object comes back when no patch was sent.
        if (script.startsWith(prefix))
            return QJsonDocument::fromJson(script.mid(prefix.size()).chopped(1).toUtf8()).object();
    }
    return {};
}

// Flattens each [index, markup] pair to "index:markup", e.g. "1:<div…>B2</div>", so a whole patch
// compares as one string list.
QStringList patchedSystems(const QJsonObject &patch)
{
    QStringList out;
    for (const QJsonValue &entry : patch.value(QStringLiteral("systems")).toArray())
        out << QStringLiteral("%1:%2")
                   .arg(entry.toArray().at(0).toInt())
                   .arg(entry.toArray().at(1).toString());
    return out;
}

TEST_F(ChartWebViewCoordinatorTest, loadsOnceThenBringsThePageToEveryNewLayoutInPlace)
{
    // With a parts renderer the coordinator can patch in place; the fixture's page renderer still
    // writes the first full load.
    coordinator.setPartsRenderer(
        [this](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) { return parts; });
    record.structure = 7;
    coordinator.update(record);
    // A second update while the page is loading requests no second load.
    coordinator.update(record);
    EXPECT_EQ(host.pages, QStringList{"page 7"});
    EXPECT_TRUE(coordinator.isLoading());
    coordinator.didFinish(true);
    // Same revision after the load: nothing changed, so no script is sent.
    coordinator.update(record);
    EXPECT_EQ(host.pages.size(), 1);
    EXPECT_TRUE(host.scripts.isEmpty());

    // The first update after the load compares everything: the page came from another renderer.
    record.revision = 1;
    coordinator.update(record);
    QJsonObject patch = lastPatch(host);
    EXPECT_EQ(patchedSystems(patch),
              (QStringList{"0:<div class=\"system\">A</div>", "1:<div class=\"system\">B</div>"}));
    EXPECT_EQ(patch.value("count").toInt(), 2);
    EXPECT_EQ(patch.value("title").toString(), QStringLiteral("Song"));

    // Later only what differs from what the page was brought to.
    const struct {
        const char *what;
        std::function<void()> change;
        QStringList systems;
        int count;
    } cases[] = {
        {"a text in the second system",
         [&] { parts.systems[1] = "<div class=\"system\">B2</div>"; },
         {"1:<div class=\"system\">B2</div>"},
         2},
        {"a system more",
         [&] { parts.systems << "<div class=\"system\">C</div>"; },
         {"2:<div class=\"system\">C</div>"},
         3},
        {"two systems fewer", [&] { parts.systems = {"<div class=\"system\">A</div>"}; }, {}, 1},
        {"the structure alone", [&] { record.structure = 8; }, {}, 1},
    };
    // Each case starts from the previous case's state, changes one thing, bumps the revision and
    // expects only the changed systems plus the new count; a removed system shows only through the
    // smaller count, and the unchanged header is left out.
    for (const auto &c : cases) {
        host.scripts.clear();
        c.change();
        ++record.revision;
        coordinator.update(record);
        patch = lastPatch(host);
        EXPECT_EQ(patchedSystems(patch), c.systems) << c.what;
        EXPECT_EQ(patch.value("count").toInt(), c.count) << c.what;
        EXPECT_FALSE(patch.contains("header")) << c.what;
        // Repeating the update with the same revision must not send a second patch.
        coordinator.update(record);
        EXPECT_EQ(host.scripts.size(), 1) << c.what;
    }
    EXPECT_EQ(host.pages.size(), 1);
    EXPECT_FALSE(coordinator.isLoading());
}

// A long chart's page and its parts take tens of milliseconds each: the parts of the page being
// loaded are written once it has loaded, not in the turn that writes the page.
TEST_F(ChartWebViewCoordinatorTest, writesTheLoadedPagesPartsOnceItHasLoaded)
{
    // A coordinator without the fixture's page renderer, so its page comes from its own default
    // writer.
    ChartWebViewCoordinator matching; // the page it writes is the parts joined
    matching.setHost(&host);
    int partsWritten = 0;
    matching.setPartsRenderer([&](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) {
        ++partsWritten;
        return parts;
    });
    matching.update(record);
    EXPECT_EQ(host.pages.size(), 1);
    // The parts are not written in the same turn as the page.
    EXPECT_EQ(partsWritten, 0);
    matching.didFinish(true);
    // didFinish writes the parts once, as the baseline later revisions are compared with.
    EXPECT_EQ(partsWritten, 1);

    // Only what differs from the loaded page is sent.
    parts.systems[1] = "<div class=\"system\">B2</div>";
    ++record.revision;
    matching.update(record);
    EXPECT_EQ(patchedSystems(lastPatch(host)), QStringList{"1:<div class=\"system\">B2</div>"});
    // One more write for the new revision, and the patch holds only the changed second system.
    EXPECT_EQ(partsWritten, 2);
}

// The page keeps what the user typed; when the editor stores something else, or nothing, only
// sending the edited part again brings the page back to it.
TEST_F(ChartWebViewCoordinatorTest, anEditSendsItsPartAgainOnTheNextTurn)
{
    coordinator.setPartsRenderer(
        [this](const ChartA4Layout &, const ChartHTMLRenderer::SectionTitles &) { return parts; });
    // The second system carries the measure's data-measure, which ties a chord edit on that
    // measure to system 1.
    parts.systems[1] = "<div class=\"system\" data-measure=\"" + measureAText + "\">B</div>";
    int edits = 0;
    record.actions.onEdit = [&](const ChartEdit &) { ++edits; };
    loadedPage();
    record.revision = 1;
    // The first update after the load compares everything, so the page and the coordinator's
    // baseline both hold the parts before any edit.
    coordinator.update(record);
    const struct {
        QVariantMap message;
        int systems;
        bool heading;
    } cases[] = {
        {{{"action", "edit"}, {"kind", "chord"}, {"measure", measureAText}, {"text", "F6"}}, 1, false},
        {{{"action", "edit"}, {"kind", "title"}, {"text", "Song"}}, 0, true},
    };
    for (const auto &c : cases) {
        host.scripts.clear();
        // The part is sent again on a later event-loop turn, hence the wait for any script.
        coordinator.receive(c.message);
        ASSERT_TRUE(test::waitUntil([&] { return !host.scripts.isEmpty(); }));
        const QJsonObject patch = lastPatch(host);
        EXPECT_EQ(patchedSystems(patch).size(), c.systems)
            << c.message.value("kind").toString().toStdString();
        // A chord edit resends only the system holding its measure; a title edit resends header
        // and memo and no system.
        if (c.systems == 1) {
            EXPECT_TRUE(patchedSystems(patch).first().startsWith("1:"));
        }
        EXPECT_EQ(patch.contains("header"), c.heading);
        EXPECT_EQ(patch.contains("memo"), c.heading);
    }
    // Each message also reached the editor through onEdit.
    EXPECT_EQ(edits, 2);
}

TEST_F(ChartWebViewCoordinatorTest, sendsNothingWhileLoadingAndBringsTheNewLayoutAfter)
{
    // A lit beat set before the page exists cannot be sent yet.
    record.litBeat = ChartLitBeat{measureA, 2};
    coordinator.update(record);
    record.revision = 4;
    coordinator.update(record);
    EXPECT_TRUE(host.scripts.isEmpty());
    coordinator.didFinish(true);
    // After the load both pending items go out, the layout patch first and the lit beat after it,
    // so the beat is lit on the new systems.
    ASSERT_EQ(host.scripts.size(), 2);
    EXPECT_TRUE(host.scripts.at(0).startsWith("window.patchChart?.("));
    EXPECT_EQ(host.scripts.at(1), "window.setLit?.('" + measureAText + "', 2)");
}

TEST_F(ChartWebViewCoordinatorTest, deduplicatesTheLitBeat)
{
    loadedPage();
    record.litBeat = ChartLitBeat{measureA, 2};
    coordinator.update(record);
    coordinator.update(record);
    // The repeated lit beat is not sent again.
    EXPECT_EQ(host.scripts.size(), 1);
    record.litBeat.reset();
    coordinator.update(record);
    // Clearing the lit beat sends no script but forgets the last one sent, so setting the same
    // beat again below is sent afresh.
    EXPECT_EQ(host.scripts.size(), 1);
    EXPECT_EQ(coordinator.lastLit(), QString());
    record.litBeat = ChartLitBeat{measureA, 2};
    coordinator.update(record);
    EXPECT_EQ(host.scripts.size(), 2);
}

TEST_F(ChartWebViewCoordinatorTest, revealsTheScrollTargetOnceAndClearsItOnTheNextTurn)
{
    loadedPage();
    record.scrollTarget = measureA;
    coordinator.update(record);
    // The reveal goes out on the same update.
    EXPECT_EQ(host.scripts, QStringList{"window.reveal?.('" + measureAText + "')"});
    // The target is not cleared inside update; that waits for a later turn.
    EXPECT_EQ(cleared, 0);
    ASSERT_TRUE(test::waitUntil([&] { return cleared == 1; }));
    // The target is now reset, so this update reveals nothing.
    coordinator.update(record);
    EXPECT_EQ(host.scripts.size(), 1);

    // With no host nothing can be revealed, yet the target is still cleared on a later turn so it
    // does not linger.
    coordinator.setHost(nullptr);
    record.scrollTarget = measureA;
    coordinator.update(record);
    ASSERT_TRUE(test::waitUntil([&] { return cleared == 2; }));
    EXPECT_EQ(host.scripts.size(), 1);
}

TEST_F(ChartWebViewCoordinatorTest, aFailedLoadFinishesAndReloadsOnTheNextUpdate)
{
    record.litBeat = ChartLitBeat{measureA, 1};
    coordinator.update(record);
    // A failed load ends loading and leaves no structure counted as loaded.
    coordinator.didFinish(false);
    EXPECT_FALSE(coordinator.isLoading());
    EXPECT_FALSE(coordinator.loadedStructure());
    // The next update therefore starts a new load.
    coordinator.update(record);
    EXPECT_EQ(host.pages.size(), 2);
}

TEST_F(ChartWebViewCoordinatorTest, aFinishedLoadClearsTextEditing)
{
    loadedPage();
    // ChartTextEditing is global state, set here by the page's typing message.
    coordinator.receive(QVariantMap{{"action", "typing"}, {"on", true}});
    EXPECT_TRUE(ChartTextEditing::isActive());
    // The structure change and the finished load that follows end the old page, and with it any
    // field being typed in.
    record.structure = 3;
    coordinator.update(record);
    coordinator.didFinish(true);
    EXPECT_FALSE(ChartTextEditing::isActive());
}

TEST_F(ChartWebViewCoordinatorTest, acceptsMessagesOnlyFromALoadedPage)
{
    int seeks = 0;
    record.actions.onSeek = [&](const QUuid &, int) { ++seeks; };
    const QVariantMap seek{{"action", "seek"}, {"measure", measureAText}, {"beat", 2.0}};
    coordinator.update(record);
    // Messages are dropped while loading and after a failed load; only a page that finished
    // loading is listened to.
    coordinator.receive(seek); // still loading
    coordinator.didFinish(false);
    coordinator.receive(seek); // the load failed
    EXPECT_EQ(seeks, 0);
    coordinator.update(record);
    coordinator.didFinish(true);
    coordinator.receive(seek);
    EXPECT_EQ(seeks, 1);
}

// Logs each dispatched action as one line and keeps the last edit, so a case can expect exactly
// one call or none.
struct Calls {
    QStringList log;
    ChartEdit edit;
    ChartBridgeActions actions()
    {
        ChartBridgeActions a;
        a.onEdit = [this](const ChartEdit &e) {
            edit = e;
            log << "edit";
        };
        a.onSeek = [this](const QUuid &m, int b) {
            log << QStringLiteral("seek %1 %2").arg(uuidText(m)).arg(b);
        };
        a.onToggleBreak = [this](const QUuid &m) { log << "break " + uuidText(m); };
        a.onRevert = [this](const QUuid &m, const QString &k) { log << "revert " + uuidText(m) + " " + k; };
        a.onCopyMeasure = [this] { log << "copy"; };
        a.onPasteMeasure = [this] { log << "paste"; };
        a.onUndo = [this] { log << "undo"; };
        return a;
    }
};

TEST(ChartBridgeDispatch, validatesEveryMessage)
{
    const QString m = measureAText;
    // Beats must be non-negative whole numbers given as numbers: 2.0 and 3 pass, while 2.5, "2",
    // true, -1, 1e12 and a missing beat call nothing; a lower-case measure id is accepted and
    // logged in upper case; a body that is not a map, or an action that is not known text, is
    // ignored.
    const struct {
        const char *name;
        QVariant body;
        QString expected; // empty: nothing called
    } cases[] = {
        {"seek", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", 2.0}}, "seek " + m + " 2"},
        {"seek as integer", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", 3}}, "seek " + m + " 3"},
        {"seek lower-case id", QVariantMap{{"action", "seek"}, {"measure", m.toLower()}, {"beat", 0.0}},
         "seek " + m + " 0"},
        {"seek fraction", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", 2.5}}, {}},
        {"seek text beat", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", "2"}}, {}},
        {"seek bool beat", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", true}}, {}},
        {"seek negative", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", -1.0}}, {}},
        {"seek huge", QVariantMap{{"action", "seek"}, {"measure", m}, {"beat", 1e12}}, {}},
        {"seek no beat", QVariantMap{{"action", "seek"}, {"measure", m}}, {}},
        {"seek bad id", QVariantMap{{"action", "seek"}, {"measure", "M1"}, {"beat", 2.0}}, {}},
        {"break", QVariantMap{{"action", "break"}, {"measure", m}}, "break " + m},
        {"break no id", QVariantMap{{"action", "break"}}, {}},
        {"revert", QVariantMap{{"action", "revert"}, {"measure", m}, {"kind", "break"}},
         "revert " + m + " break"},
        {"revert no kind", QVariantMap{{"action", "revert"}, {"measure", m}}, {}},
        {"revert kind number", QVariantMap{{"action", "revert"}, {"measure", m}, {"kind", 1.0}}, {}},
        {"copy", QVariantMap{{"action", "copy"}}, "copy"},
        {"paste", QVariantMap{{"action", "paste"}}, "paste"},
        {"undo", QVariantMap{{"action", "undo"}}, "undo"},
        {"edit no kind", QVariantMap{{"action", "edit"}, {"text", "Am7"}}, {}},
        {"unknown action", QVariantMap{{"action", "navigate"}, {"measure", m}}, {}},
        {"action not text", QVariantMap{{"action", 1.0}}, {}},
        {"string body", QVariant(QStringLiteral("copy")), {}},
        {"list body", QVariant(QVariantList{"copy"}), {}},
    };
    for (const auto &c : cases) {
        Calls calls;
        ChartBridge::dispatch(c.body, calls.actions());
        // An empty expectation means the log must stay empty.
        EXPECT_EQ(calls.log, c.expected.isEmpty() ? QStringList() : QStringList{c.expected}) << c.name;
    }
}

TEST(ChartBridgeDispatch, buildsEditsWithDefaultsForMissingOrMalformedFields)
{
    Calls calls;
    ChartBridge::dispatch(QVariantMap{{"action", "edit"},
                                      {"kind", "chord"},
                                      {"measure", ""},
                                      {"beat", 0.0},
                                      {"id", ""},
                                      {"text", "Am7"}},
                          calls.actions());
    // Empty measure and id strings become no value rather than rejecting the edit.
    EXPECT_EQ(calls.edit, (ChartEdit{"chord", std::nullopt, 0, std::nullopt, "Am7"}));

    const QUuid item = *parseUuid(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    ChartBridge::dispatch(QVariantMap{{"action", "edit"},
                                      {"kind", "chord"},
                                      {"measure", measureAText},
                                      {"beat", 1.5},
                                      {"id", uuidText(item)},
                                      {"text", "G"}},
                          calls.actions());
    EXPECT_EQ(calls.edit, (ChartEdit{"chord", measureA, 1.5, item, "G"}));

    ChartBridge::dispatch(QVariantMap{{"action", "edit"},
                                      {"kind", "lyric"},
                                      {"measure", 5.0},
                                      {"beat", "2"},
                                      {"id", "not-a-uuid"},
                                      {"text", 12.0}},
                          calls.actions());
    // Fields of the wrong type fall back to defaults, no measure, beat 0, no id and empty text,
    // while the kind is kept.
    EXPECT_EQ(calls.edit, (ChartEdit{"lyric", std::nullopt, 0, std::nullopt, ""}));
}

TEST(ChartBridgeDispatch, typingSetsTheFlagOnlyForABooleanTrue)
{
    // The true rows sit between the others, so each row expecting false starts from an active flag
    // and shows that on=false, a missing on, or the text "true" each clears it.
    const struct {
        QVariantMap body;
        bool active;
    } cases[] = {
        {{{"action", "typing"}, {"on", true}}, true}, {{{"action", "typing"}, {"on", false}}, false},
        {{{"action", "typing"}, {"on", true}}, true}, {{{"action", "typing"}}, false},
        {{{"action", "typing"}, {"on", true}}, true}, {{{"action", "typing"}, {"on", "true"}}, false},
    };
    for (const auto &c : cases) {
        // Empty actions: typing needs no callback and changes only the global flag.
        ChartBridge::dispatch(c.body, {});
        EXPECT_EQ(ChartTextEditing::isActive(), c.active);
    }
}

} // namespace
