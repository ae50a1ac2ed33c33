// One import the way a user makes it: the application window in preview mode over a temporary
// library, a generated song dropped on the home page, the wizard walked through its three steps,
// the real local analysis engine and the real chart PDF writer.
#include "EngineRoadSupport.h"
#include "PreviewAppWindow.h"
#include "TaskOutcome.h"
#include "TestLoop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Each macro links in a statically built QML module's plugin, so Main.qml and the screens it loads
// can resolve their Brisola imports from the test binary itself.
Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;
using namespace brisola::test;

namespace {

// Returns the first item with this object name that is visible and belongs to a window. More than
// one item can carry the same name, so hidden copies are skipped. The nullptr result lets
// waitUntil callers treat "none" as "not yet".
QQuickItem *shown(QObject *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name)) {
        if (item->isVisible() && item->window())
            return item;
    }
    return nullptr;
}

// Gives the item's middle in scene coordinates, rounded to whole pixels, for events sent to the
// window. For example, a 200×100 item at scene (50, 40) maps its local (100, 50) to (150, 90).
QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The application window in preview mode over an empty library, with a scripted engine.
struct ScriptedApp : PreviewAppWindow {
    ScriptedApp() : PreviewAppWindow(QSize(1000, 700)) {}

    // Drags the payload onto the home page's zone and drops it; whether the drop was taken.
    bool dropOnHome(QMimeData &data)
    {
        // Waits until the zone is shown and laid out. While its width is 0, centreOf would point
        // at its corner instead of its middle.
        QQuickItem *zone = nullptr;
        if (!waitUntil(
                [&] { return (zone = shown(window, QStringLiteral("heroDropZone"))) && zone->width() > 0; }))
            return false;
        // Qt Quick delivers a drop to the item that accepted the drag enter, so the enter event
        // has to come first.
        QDragEnterEvent enter(centreOf(zone), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(centreOf(zone)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return drop.isAccepted();
    }
};

} // namespace

TEST(HomeImportEndToEnd, anUnsupportedFileOpensTheWizardWithTheStoreMessageAndAWebLinkDoesNothing)
{
    ScriptedApp app;
    ASSERT_TRUE(app.window);
    QObject *sheet = app.window->findChild<QObject *>(QStringLiteral("importWizardSheet"));
    ASSERT_TRUE(sheet);

    // A remote URL is refused by the zone. processEvents lets any queued reaction run before the
    // check that the sheet stayed closed.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.com/song.mp3"))});
    EXPECT_FALSE(app.dropOnHome(link));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->property("opened").toBool());

    // The file is empty and only has a .flac name. The zone takes the drop and the wizard opens,
    // but the store rejects the format through its status and keeps no imported audio.
    const QString flac = QDir(app.home.path()).filePath(QStringLiteral("Music/Take Five.flac"));
    QDir().mkpath(QFileInfo(flac).absolutePath());
    QFile(flac).open(QIODevice::WriteOnly);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(flac)});
    EXPECT_TRUE(app.dropOnHome(file));
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    ProjectStore *store = app.shell->store();
    EXPECT_EQ(store->status(), "Unsupported format. Use WAV, MP3 or M4A.");
    EXPECT_TRUE(store->importedAudioURL().isEmpty());
    // With no accepted audio, the primary button stays disabled.
    QQuickItem *action = shown(app.window, QStringLiteral("actionButton"));
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isEnabled());
}

TEST(HomeImportEndToEnd, aSongDroppedOnTheHomePageBecomesTheNewestTranscription)
{
    if (!builtEngineAvailable())
        GTEST_SKIP() << "The analysis engine program or its install script is not configured in this build.";

    TestHome home;
    // Prepares the engine, a library, a documents folder and a generated song under the temporary
    // home. A non-empty problem text stops the test and gives the reason.
    const EngineRoad road = prepareEngineRoad(home.path(), home.dataHome());
    ASSERT_TRUE(road.problem.isEmpty()) << road.problem.toStdString();

    RecordingDesktopServices desktop;
    EngineClientService *engine = nullptr;
    AppShell::Parts parts;
    // The update controller is built over FakeUpdater instead of a real updater.
    parts.makeUpdateController = [](DesktopServices &services) {
        return std::make_unique<UpdateController>(
            [](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                return std::make_unique<FakeUpdater>(driver, delegate);
            },
            services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
    };
    // Keeps a raw pointer to the engine service before the store takes ownership of it, so the
    // test can stop the engine's server at the end.
    parts.makeStore = [&] {
        std::unique_ptr<EngineClientService> service = engineOn(road.engineRoot, home.path());
        engine = service.get();
        ProjectStore::Options options;
        options.documentsFolder = road.documents;
        return std::make_unique<ProjectStore>(ProjectScanner{road.libraryRoot}, std::move(service), options);
    };
    parts.locateIdentityFile = [] { return QString(); };
    AppShell shell(QStringList{"brisola", "--ui-preview"}, desktop, std::move(parts));
    QSettings().setValue(QStringLiteral("beta.tour.completed.v1"), true);
    ProjectStore *store = shell.store();

    QQmlApplicationEngine qml;
    // The shell goes in as an initial property, so Main.qml has it from the moment it is created.
    qml.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    qml.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    ASSERT_FALSE(qml.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(qml.rootObjects().constFirst());
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The drop on the home page's zone.
    QQuickItem *zone = nullptr;
    // The first wait finds the zone and the second waits for layout to give it a width; the reason
    // is the same as in dropOnHome.
    ASSERT_TRUE(waitUntil([&] { return (zone = shown(window, QStringLiteral("heroDropZone"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return zone->width() > 0; }));
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(road.audio)});
    QDragEnterEvent enter(centreOf(zone), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(centreOf(zone)), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    ASSERT_TRUE(drop.isAccepted());

    QObject *sheet = window->findChild<QObject *>(QStringLiteral("importWizardSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(store->importedAudioURL(), QUrl::fromLocalFile(road.audio));
    // The chart name is taken from the dropped file's base name: "Synth Bossa.wav" gives "Synth
    // Bossa".
    EXPECT_EQ(store->chartName(), "Synth Bossa");

    // Continue, Continue, Upload file: each a click on the sheet's primary button.
    auto *wizard = sheet->property("wizard").value<QObject *>();
    // Needs the visible primary button to be enabled and reports the store's status if it is not.
    // An ASSERT inside this lambda returns only from the lambda, so a failure here is recorded but
    // the test goes on.
    const auto clickAction = [&] {
        QQuickItem *action = shown(window, QStringLiteral("actionButton"));
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled()) << store->status().toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(action));
    };
    // Two clicks move the wizard from audio to kind to upload. Each one waits for stepName to
    // change before the next click.
    for (const char *step : {"kind", "upload"}) {
        clickAction();
        ASSERT_TRUE(waitUntil([&] { return wizard->property("stepName").toString() == step; })) << step;
    }
    QQuickItem *fileName = shown(window, QStringLiteral("uploadFileName"));
    ASSERT_TRUE(fileName);
    EXPECT_EQ(fileName->property("text").toString(), "Synth Bossa.wav");
    clickAction();
    ASSERT_TRUE(waitUntil([&] { return store->isProcessing(); }));
    EXPECT_EQ(wizard->property("actionTitle").toString(), "Processing...");

    // The wait's result is kept instead of asserted at once, so the engine server is stopped even
    // when processing never ends.
    const bool finished = waitUntil([&] { return !store->isProcessing(); });
    runTask(engine->stopServer());
    ASSERT_TRUE(finished);
    ASSERT_EQ(store->status(), "Your chart is ready");

    // The library page shows, filtered to the import's kind, with the new transcription first.
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("opened").toBool(); }));
    QObject *content = window->findChild<QObject *>(QStringLiteral("contentView"));
    auto *model = content->property("model").value<QObject *>();
    EXPECT_EQ(model->property("pageID").toString(), "library");
    EXPECT_EQ(store->selectedFilterText(), "Chart");
    ASSERT_FALSE(store->projects().empty());
    const BrizProject &newest = store->projects().front();
    EXPECT_EQ(newest.title, "Synth Bossa");
    // The library page takes the new transcription as soon as it shows: it is selected and opened.
    EXPECT_TRUE(waitUntil([&] { return store->selectedID() == newest.id; }));
    // The pending id is empty because the library page has already taken the new transcription.
    EXPECT_TRUE(store->pendingReaderProjectID().isEmpty());
    EXPECT_TRUE(newest.pdfURL && QFileInfo::exists(newest.pdfURL->toLocalFile()));
    // The writer puts the chart in a "Brisola" folder under the documents folder, named after the
    // chart.
    EXPECT_TRUE(QFileInfo::exists(QDir(road.documents).filePath(QStringLiteral("Brisola/Synth Bossa.pdf"))));
}
