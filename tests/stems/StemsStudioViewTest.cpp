/*
 * Drives the stems studio screen in a real QQuickView. Each test builds a project folder with a
 * four-second mix and one-second metronome beats, and gives the store a FakeEngineService whose
 * separation can be held, failed or skipped. The screen is loaded inside a small QML host. Tests
 * find items by objectName, click and drag with QTest, and then check the model, the playback
 * engine, the manual audio output and the WorkspaceTools slot. hostSource shows the screen alone
 * and counts its routes, while workspaceSource puts it behind a Loader and a top bar so that
 * switching screens can be followed. Most checks poll with waitUntil because publishing, loading
 * and layout land on later event-loop turns.
 */
#include "FakeEngineService.h"
#include "RecordingDesktopServices.h"
#include "StemsTestSupport.h"
#include "TestLoop.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "stems/StemsStudioModel.h"
#include "ui/WorkspaceTools.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <memory>

using namespace brisola;
using namespace brisola::test;
using Phase = StemsStudioModel::Phase;

// Links the statically built QML modules so that the hosts' imports of Brisola.Stems and
// Brisola.Ui resolve.
Q_IMPORT_QML_PLUGIN(Brisola_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

namespace {

// The screen as the workspace holds it, with a text field beside it and counters for its routes.
const char *hostSource = R"(
import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems
Item {
    id: host
    required property var store
    required property WorkspaceTools tools
    required property var factory
    required property string projectID
    property int closed: 0
    property int charts: 0
    property int slotOwnerAtClose: -1
    readonly property alias screen: view
    readonly property alias field: field
    width: 1300
    height: 1000
    TextField { id: field; objectName: "field"; width: 100; height: 30 }
    StemsStudioView {
        id: view
        objectName: "screen"
        y: 30
        width: parent.width
        height: parent.height - 30
        projectID: host.projectID
        store: host.store
        tools: host.tools
        audioOutputFactory: host.factory
        close: () => { host.slotOwnerAtClose = host.tools.accessory === null ? 0 : 1; host.closed++; }
        onShowChart: host.charts++
    }
}
)";

// The workspace's shape: the top bar over a loader that switches between a chart stand-in, whose
// tool separates the tracks, and the studio.
const char *workspaceSource = R"(
import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems
Item {
    id: host
    required property var store
    required property WorkspaceTools tools
    required property var factory
    required property string projectID
    property string current: "chart"
    readonly property alias screen: loader.item
    width: 1300
    height: 1000
    WorkspaceTopBar { id: bar; objectName: "topBar"; width: parent.width; tools: host.tools }
    Loader {
        id: loader
        anchors.top: bar.bottom
        width: parent.width
        height: parent.height - bar.height
        sourceComponent: host.current === "chart" ? chart : stems
    }
    Component {
        id: chart
        Item {
            objectName: "chartStandIn"
            Component { id: chartTools; Button { objectName: "separateTracks"; text: "Separate tracks"; onClicked: host.current = "stems" } }
            Component.onCompleted: host.tools.publishLater("chartEditor", null, chartTools)
            Component.onDestruction: host.tools.clearLater("chartEditor")
        }
    }
    Component {
        id: stems
        StemsStudioView {
            objectName: "screen"
            projectID: host.projectID
            store: host.store
            tools: host.tools
            audioOutputFactory: host.factory
            onShowChart: host.current = "chart"
        }
    }
}
)";

// Interleaved stereo square wave: i / 2 is the frame, so both channels of a frame share a value,
// and the sign flips every 20 frames; tone(44100 * 4, …) is four seconds at 44.1 kHz.
std::vector<float> tone(int frames, float level)
{
    std::vector<float> samples(std::size_t(frames) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 2) % 40 < 20 ? level : -level;
    return samples;
}

// Walks visual child items depth-first, parent before children, so an index given to item() counts
// matches in this order; objects that are not child items must be found with findChild.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

class StemsStudioViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BRISOLA_NO_ANIMATIONS", "1");
        // Separate drags at one place stay separate presses, not a double click.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        // The store takes ownership of the engine below, so fake stays usable only as long as the
        // store lives.
        auto engine = std::make_unique<FakeEngineService>();
        fake = engine.get();
        const QString song = root.filePath("song");
        // The project folder holds a four-second audio.wav and a metro.json with a beat each
        // second.
        ASSERT_TRUE(writeStemWav(song + "/audio.wav", 44100, 2, tone(44100 * 4, 0.5f)));
        QFile metro(song + "/metro.json");
        ASSERT_TRUE(metro.open(QIODevice::WriteOnly));
        metro.write(R"({"beats":[{"t":0.0},{"t":1.0},{"t":2.0},{"t":3.0}],"downbeats":[{"t":0.0}]})");
        metro.close();
        // The fake engine reports these quieter files as its separated stems; writeStemsOnDisk
        // copies them into the project when a test needs separation skipped.
        for (const char *name : {"vocals", "drums", "bass", "other"}) {
            const QString path = engineOut.filePath(QString::fromLatin1(name) + ".wav");
            ASSERT_TRUE(writeStemWav(path, 44100, 2, tone(44100 * 4, 0.3f)));
            fake->stems[QString::fromLatin1(name)] = path;
        }
        store = std::make_unique<ProjectStore>(ProjectScanner{root.path()}, std::move(engine));
        // Scanning finishes on a later turn, so the test waits before reading the first project's
        // id.
        store->reload();
        ASSERT_TRUE(waitUntil([&] { return !store->projects().empty(); }));
        projectID = store->projects().front().id;
    }

    void TearDown() override
    {
        // The QML host goes first, while its window and engine still exist.
        host.reset();
        view.reset();
    }

    // With the stems already in song/Stems, the studio loads them instead of separating; the rows
    // test checks that the fake got no call.
    void writeStemsOnDisk()
    {
        QDir().mkpath(root.filePath("song/Stems"));
        for (const auto &[name, path] : fake->stems)
            ASSERT_TRUE(QFile::copy(path, root.filePath("song/Stems/" + name + ".wav")));
    }

    // The size goes to the host as its initial width and height; the window itself stays 1300 ×
    // 1000.
    void show(const char *source = hostSource, QSizeF size = {1300, 1000})
    {
        view = std::make_unique<QQuickView>();
        view->resize(1300, 1000);
        QQmlComponent component(view->engine());
        // The URL only gives the component a base and a name for its errors.
        component.setData(source, QUrl("qrc:/stems_view_test/Host.qml"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        host.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{"store", QVariant::fromValue<QObject *>(store.get())},
                                                   {"tools", QVariant::fromValue<QObject *>(&tools)},
                                                   {"factory", QVariant::fromValue<QObject *>(&factory)},
                                                   {"projectID", projectID},
                                                   {"width", size.width()},
                                                   {"height", size.height()}})));
        ASSERT_TRUE(host) << component.errorString().toStdString();
        // This is read before any event is processed, so it shows whether the screen published its
        // tools while it was being created.
        ownerAtCreation = tools.owner();
        host->setParentItem(view->contentItem());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->requestActivate();
        (void)QTest::qWaitForWindowActive(view.get());
        screen = host->property("screen").value<QQuickItem *>();
        if (source != hostSource)
            return;
        model = screen->property("model").value<StemsStudioModel *>();
        ASSERT_TRUE(model);
    }

    QQuickItem *item(const QString &name, int index = 0)
    {
        // Rows remade for the player's new tracks are placed on the next polish.
        (void)QQuickTest::qWaitForPolish(view.get());
        QList<QQuickItem *> found;
        collect(host.get(), name, found);
        // Returns the index-th match in tree order, or nullptr when there are fewer matches.
        return index < found.size() ? found[index] : nullptr;
    }
    // No polish wait here; callers poll this with waitUntil.
    int count(const QString &name)
    {
        QList<QQuickItem *> found;
        collect(host.get(), name, found);
        return int(found.size());
    }
    // Scene coordinates are rounded to whole pixels, since QTest mouse events take a QPoint.
    QPoint at(QQuickItem *target, QPointF local) { return target->mapToScene(local).toPoint(); }
    void click(QQuickItem *target, QPointF local)
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(target, local));
    }
    void click(QQuickItem *target) { click(target, QPointF(target->width() / 2, target->height() / 2)); }
    bool visibleItem(const QString &name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    StemsPlaybackEngine *player() { return model->playback(); }
    bool ready()
    {
        // Six tracks: the four stems plus the original mix and the metronome, in the order the
        // rows test lists.
        return model->phase() == Phase::Ready && player()->tracks().size() == 6 && !player()->isLoading();
    }

    QTemporaryDir root;
    QTemporaryDir engineOut;
    FakeEngineService *fake = nullptr;
    std::unique_ptr<ProjectStore> store;
    QString projectID;
    WorkspaceTools tools;
    // A manual output lets tests make the next start fail through lastManualOutput().
    AudioOutputFactory factory{AudioOutputFactory::Kind::Manual};
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QQuickItem> host;
    QQuickItem *screen = nullptr;
    StemsStudioModel *model = nullptr;
    QString ownerAtCreation;
};

} // namespace

TEST_F(StemsStudioViewTest, ProgressKeepsItsFloorAndFailureRetries)
{
    // Holding keeps the separation call open so that the progress screen can be inspected.
    fake->hold = true;
    ASSERT_NO_FATAL_FAILURE(show());
    // The separation starts as the screen appears.
    ASSERT_TRUE(waitUntil([&] { return fake->calls == 1; }));
    EXPECT_TRUE(visibleItem("progressScreen"));
    EXPECT_FALSE(visibleItem("studio"));
    EXPECT_EQ(item("status")->property("text").toString(), "Preparing your audio");
    // The bar starts at the 0.02 floor, and reports of 0 and 0.01 leave it there.
    EXPECT_DOUBLE_EQ(item("progressBar")->property("value").toDouble(), 0.02);
    for (double fraction : {0.0, 0.01}) {
        fake->lastProgress(EngineProgress{fraction, "Uploading", 1});
        EXPECT_DOUBLE_EQ(item("progressBar")->property("value").toDouble(), 0.02) << fraction;
    }
    fake->lastProgress(EngineProgress{0.5, "Separating", 2});
    EXPECT_DOUBLE_EQ(item("progressBar")->property("value").toDouble(), 0.5);
    EXPECT_EQ(item("status")->property("text").toString(), "Separating");

    // The held call is released with an error, so the screen turns to the failure state.
    fake->error = std::make_exception_ptr(Error("The engine produced no stems"));
    fake->hold = false;
    ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::Failed; }));
    EXPECT_TRUE(visibleItem("failureScreen"));
    EXPECT_FALSE(visibleItem("progressScreen"));
    EXPECT_EQ(item("failureMessage")->property("text").toString(), "The engine produced no stems");

    // Holding again lets the retry be seen in Generating; the phase changes during the click
    // itself.
    fake->hold = true;
    click(item("retryButton"));
    EXPECT_EQ(model->phase(), Phase::Generating);
    EXPECT_TRUE(visibleItem("progressScreen"));
    EXPECT_EQ(item("status")->property("text").toString(), "Preparing your audio");
    fake->hold = false;
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    EXPECT_TRUE(visibleItem("studio"));
}

TEST_F(StemsStudioViewTest, RowsFollowThePlayerAndTheirControlsReachIt)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    // With stems on disk, the engine is never asked to separate.
    EXPECT_EQ(fake->calls, 0);
    // One header and one lane per track, in the player's order.
    ASSERT_TRUE(waitUntil([&] { return count("muteBadge") == 6; }));
    EXPECT_EQ(count("background"), 6);
    QStringList labels;
    for (int i = 0; i < 6; ++i)
        labels << item("label", i)->property("text").toString();
    EXPECT_EQ(labels, QStringList({"Voice", "Drums", "Bass", "Other", "Original Mix", "Metronome"}));

    click(item("muteBadge", 1));
    EXPECT_TRUE(player()->tracks()[1].isMuted);
    click(item("soloBadge", 2));
    EXPECT_TRUE(player()->tracks()[2].isSolo);
    EXPECT_TRUE(model->anySolo());
    QQuickItem *slider = item("volumeSlider", 0);
    // A click at a quarter of the slider's width sets the volume below half.
    click(slider, QPointF(slider->width() * 0.25, slider->height() / 2));
    EXPECT_LT(player()->tracks()[0].volume, 0.5f);
    QQuickItem *knob = item("panKnob", 3);
    // A horizontal drag of 30 pixels in 5-pixel moves turns the pan knob to the right.
    const QPoint start = at(knob, QPointF(knob->width() / 2, 10));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(view.get(), start + QPoint(dx, 0));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(30, 0));
    EXPECT_GT(player()->tracks()[3].pan, 0.3f);
    // Reset mix restores every control changed above: unmuted, no solo, volume 1, pan 0.
    click(item("resetMix"));
    EXPECT_FALSE(player()->tracks()[1].isMuted);
    EXPECT_FALSE(player()->tracks()[2].isSolo);
    EXPECT_FLOAT_EQ(player()->tracks()[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(player()->tracks()[3].pan, 0.0f);

    // Clicks on the ruler and on a lane seek to their place.
    const double duration = player()->duration();
    ASSERT_GT(duration, 3.9);
    QQuickItem *ruler = item("ruler");
    click(ruler, QPointF(ruler->width() / 2, 13));
    // The tolerance is 1% of the duration.
    EXPECT_NEAR(player()->currentTime(), duration / 2, duration * 0.01);
    QQuickItem *lane = item("background", 2);
    click(lane, QPointF(lane->width() / 4, 30));
    EXPECT_NEAR(player()->currentTime(), duration / 4, duration * 0.01);
}

// A small window, as the studio opens in it: the top bar's tools condense rather than push its
// last button out, and rows that run below show their scroll bar at rest.
TEST_F(StemsStudioViewTest, ASmallWindowKeepsTheBarInsideAndShowsThatTheRowsScroll)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show(workspaceSource, {700, 480}));
    // A tool is clicked once the bar shows it: while the bar is still making it, it has no size.
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "chartEditor" && visibleItem("separateTracks"); }));
    click(item("separateTracks"));
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "stems" && visibleItem("viewChart"); }));
    screen = host->property("screen").value<QQuickItem *>();
    model = screen->property("model").value<StemsStudioModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    auto *help = host->findChild<QQuickItem *>("tutorialButton");
    ASSERT_TRUE(help);
    EXPECT_TRUE(waitUntil([&] {
        (void)QQuickTest::qWaitForPolish(view.get());
        // The button's right edge must stay inside the 700-pixel window, with half a pixel allowed
        // for rounding; each try waits for polish so that the bar has been laid out.
        return help->mapToItem(host.get(), QPointF(help->width(), 0)).x() <= 700.5;
    })) << "the tutorial button leaves the bar";
    QQuickItem *rows = item("rows");
    ASSERT_TRUE(rows);
    // Six rows in 480 pixels must overflow the view before the test looks for the scroll bar.
    ASSERT_TRUE(waitUntil([&] { return rows->property("contentHeight").toDouble() > rows->height(); }));
    QQuickItem *bar = nullptr;
    // Takes any QQuickScrollBar among the rows' descendants; the last one found is kept.
    for (QQuickItem *child : rows->findChildren<QQuickItem *>())
        if (child->inherits("QQuickScrollBar"))
            bar = child;
    ASSERT_TRUE(bar);
    EXPECT_TRUE(waitUntil([&] {
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        // A visible bar with an opaque handle means the bar shows without the rows being scrolled.
        return bar->isVisible() && handle && handle->opacity() > 0;
    }));
}

TEST_F(StemsStudioViewTest, ZoomButtonsStepAndStopAtTheEnds)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    QQuickItem *zoomIn = item("zoomIn");
    QQuickItem *zoomOut = item("zoomOut");
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_EQ(item("zoomLabel")->property("text").toString(), "100%");
    const double base = item("ruler")->width();
    // 282 is the same amount timelineWidth subtracts; this window is wide enough that the 240
    // floor plays no part.
    EXPECT_DOUBLE_EQ(base, item("trackArea")->width() - 282);
    // Six clicks take the zoom from 1 through 1.5, 2, 3, 4 and 6 to 8.
    for (int i = 0; i < 6; ++i)
        click(zoomIn);
    EXPECT_DOUBLE_EQ(screen->property("zoom").toDouble(), 8);
    EXPECT_FALSE(zoomIn->isEnabled());
    EXPECT_EQ(item("zoomLabel")->property("text").toString(), "800%");
    EXPECT_DOUBLE_EQ(item("ruler")->width(), base * 8);
    EXPECT_DOUBLE_EQ(item("background", 5)->width(), base * 8);
    click(zoomOut);
    EXPECT_DOUBLE_EQ(screen->property("zoom").toDouble(), 6);
    // The pinch start follows the buttons, so the next pinch multiplies 6.
    EXPECT_DOUBLE_EQ(screen->property("pinchStart").toDouble(), 6);
}

TEST_F(StemsStudioViewTest, DraggingThePlayheadScrubsAndSeeksOnceOnRelease)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    const double duration = player()->duration();
    QQuickItem *playhead = item("playhead");
    // 530 is the ruler plus six rows, and at time 0 the offset is −6.5.
    EXPECT_DOUBLE_EQ(playhead->height(), 530);
    EXPECT_DOUBLE_EQ(playhead->x(), -6.5);
    player()->seek(1.0);
    player()->play();
    ASSERT_TRUE(player()->isPlaying());
    const double width = item("ruler")->width();
    EXPECT_NEAR(playhead->x(), width * 1.0 / duration - 6.5, 0.01);

    QQuickItem *handle = item("playheadHandle");
    // Local x 6.5 cancels the −6.5 placement, so the press lands on the line at the current time.
    const QPoint start = at(handle, QPointF(6.5, 7));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    // dx is one second of timeline in whole pixels, reached in four moves.
    const int dx = int(width / duration); // one second to the right
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view.get(), start + QPoint(dx * step / 4, 0));
    EXPECT_TRUE(screen->property("isScrubbing").toBool());
    const double scrubbed = screen->property("scrubTime").toDouble();
    // One second plus one second of drag; while the button is held, only scrubTime changes.
    EXPECT_NEAR(scrubbed, 2.0, 0.05);
    // The player is left alone while dragging.
    EXPECT_NEAR(player()->currentTime(), 1.0, 0.05);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(dx, 0));
    EXPECT_FALSE(screen->property("isScrubbing").toBool());
    EXPECT_NEAR(player()->currentTime(), scrubbed, 0.01);
    // The release seeks once to the scrubbed time, and playback carries on.
    EXPECT_TRUE(player()->isPlaying());

    // Past the end holds at the duration (paused: a playing player would start over from there).
    player()->pause();
    const QPoint again = at(handle, QPointF(6.5, 7));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, again);
    const QPoint beyond(view->width() - 4, again.y());
    // The point must lie past the ruler's right end, so the scrub has to clamp.
    ASSERT_GT(beyond.x(), at(item("ruler"), QPointF(item("ruler")->width(), 0)).x());
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view.get(), again + (beyond - again) * step / 4);
    EXPECT_DOUBLE_EQ(screen->property("scrubTime").toDouble(), duration);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, beyond);
    EXPECT_NEAR(player()->currentTime(), duration, 0.01);
}

TEST_F(StemsStudioViewTest, APlayerThatCannotStartShowsItsTextInTheTransport)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    // The output's next start fails with this text, and Space then asks to play.
    factory.lastManualOutput()->failNextStart("The sound device is busy.");
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(item("playerBar")->property("errorMessage").toString(), "The sound device is busy.");
}

// The stems are exported but no file manager can show them: an alert says so, with the folder that
// holds them, selectable, as the library's "Show in Files" does.
TEST_F(StemsStudioViewTest, ExportedStemsNoFileManagerCanShowGetAnAlertWithTheirFolder)
{
    writeStemsOnDisk();
    QTemporaryDir target;
    RecordingDesktopServices desktop;
    // folderAnswer is the folder the export writes into, and revealSucceeds = false makes showing
    // it fail.
    desktop.folderAnswer = target.path();
    desktop.revealSucceeds = false;
    ASSERT_NO_FATAL_FAILURE(show());
    // Set before the model is ready, so that the export and reveal go through this recorder.
    screen->setProperty("desktop", QVariant::fromValue<QObject *>(&desktop));
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    QObject *alert = screen->findChild<QObject *>("revealAlert");
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->property("visible").toBool());

    bool finished = false;
    QObject::connect(model, &StemsStudioModel::exportFinished, [&] { finished = true; });
    model->exportStems();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The stems go into a folder named after the project title inside the chosen folder, and only
    // that path is revealed.
    const QString exported = target.filePath(model->title());
    EXPECT_EQ(desktop.revealedItems.join('|').toStdString(), exported.toStdString());
    ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
    auto *content = alert->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    QList<QQuickItem *> text, folder;
    collect(content, "alertText", text);
    collect(content, "alertFolder", folder);
    ASSERT_EQ(text.size(), 1);
    ASSERT_EQ(folder.size(), 1);
    EXPECT_EQ(text[0]->property("text").toString().toStdString(),
              QStringLiteral("No file manager could be opened to show \u201c%1\u201d.")
                  .arg(model->title())
                  .toStdString());
    EXPECT_EQ(folder[0]->property("text").toString().toStdString(), target.path().toStdString());
    EXPECT_TRUE(folder[0]->isVisible());
    // The folder field is read-only but selectable, so its path can be copied.
    EXPECT_TRUE(folder[0]->property("selectByMouse").toBool());
    EXPECT_TRUE(folder[0]->property("readOnly").toBool());

    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
    // Closing the alert clears the model's message.
    EXPECT_EQ(model->revealMessage(), QString());
}

TEST_F(StemsStudioViewTest, SpaceTogglesExceptWhileTypingAndToolsComeOnTheNextTurn)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    // Waits until the stems tools, with their accessory and leading item, are published before
    // focus and keys are tried.
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "stems" && tools.accessory() && tools.leading(); }));
    // Space toggles playback while the screen has focus.
    screen->forceActiveFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(player()->isPlaying());
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
    // Once the text field has focus, Space goes to the field and the player stays paused.
    host->property("field").value<QQuickItem *>()->forceActiveFocus();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_FALSE(player()->isPlaying());
}

TEST_F(StemsStudioViewTest, ToolsArePublishedOnTheNextTurnAndTheLateClearSparesAnotherOwner)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    // Not at once: on the next turn.
    EXPECT_TRUE(ownerAtCreation.isNull());
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "stems"; }));
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    player()->seek(2.0);
    player()->play();
    // Hiding the screen pauses the player and keeps its position.
    screen->setVisible(false);
    // Disappearing stops at the current position.
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_NEAR(player()->currentTime(), 2.0, 0.05);
    QQmlComponent other(view->engine());
    other.setData("import QtQuick\nItem {}", QUrl());
    // Another owner publishes at once. The turn after it lets any late clear from the stems screen
    // run, and the slot must still belong to chartEditor afterwards.
    tools.publish("chartEditor", &other, &other);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(tools.owner(), "chartEditor");
    EXPECT_EQ(tools.accessory(), &other);
    // The test clears its own publish so the slot ends empty.
    tools.clear("chartEditor");
}

TEST_F(StemsStudioViewTest, CloseSequencePausesEmptiesTheSlotAtOnceAndCloses)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(waitUntil([&] { return ready() && tools.owner() == "stems"; }));
    player()->play();
    // Each effect is checked straight after the call, so the sequence runs synchronously: pause,
    // empty the slot, then the close callback, which already sees an empty slot.
    QMetaObject::invokeMethod(screen, "goBack");
    EXPECT_FALSE(player()->isPlaying());
    EXPECT_EQ(host->property("closed").toInt(), 1);
    EXPECT_EQ(host->property("slotOwnerAtClose").toInt(), 0);
    EXPECT_TRUE(tools.owner().isNull());
}

TEST_F(StemsStudioViewTest, TheWorkspaceSwitchesToTheStudioAndBackWithEachOnesTools)
{
    writeStemsOnDisk();
    ASSERT_NO_FATAL_FAILURE(show(workspaceSource));
    // A tool is clicked once the bar shows it: while the bar is still making it, it has no size.
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "chartEditor" && visibleItem("separateTracks"); }));
    click(item("separateTracks"));
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "stems" && visibleItem("viewChart"); }));
    screen = host->property("screen").value<QQuickItem *>();
    ASSERT_TRUE(screen);
    // A QPointer turns null when the model is destroyed, which the last check waits for.
    QPointer<StemsStudioModel> studio = screen->property("model").value<StemsStudioModel *>();
    ASSERT_TRUE(studio);
    model = studio;
    ASSERT_TRUE(waitUntil([&] { return ready(); }));
    // The top bar made the studio's title and tools in its own place.
    EXPECT_TRUE(item("export"));
    player()->play();
    // Switching back while playing makes the Loader destroy the studio, and the chart's tools
    // return to the bar.
    click(item("viewChart"));
    ASSERT_TRUE(waitUntil([&] { return tools.owner() == "chartEditor" && visibleItem("separateTracks"); }));
    EXPECT_TRUE(item("chartStandIn"));
    EXPECT_FALSE(item("viewChart"));
    EXPECT_TRUE(waitUntil([&] { return studio.isNull(); })) << "the model goes with its screen";
}
