// Opens the stems studio for a generated transcription on the silent output and saves a
// screenshot (run under Xvfb):
//   stems_studio_viewer <out.png> <width> <height>
//                       <progress|half|failed|studio|zoom8|solo|scrub|exporterror|revealfailed>
#include "../StemsTestSupport.h"
#include "FakeEngineService.h"
#include "RecordingDesktopServices.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "stems/StemsStudioModel.h"
#include "ui/WorkspaceTools.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Brisola_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

using namespace brisola;

namespace {

// Depth-first search of the item tree by objectName, returning the first match or null.
QQuickItem *find(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application starts, so anything that reads it at startup sees it.
    qputenv("BRISOLA_NO_ANIMATIONS", "1");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    // The fourth argument names the scene to show and save.
    const QString state = args[4];
    QTemporaryDir dir;
    const double seconds = 24;
    // The song folder is named after the title, since the store finds projects by scanning
    // folders.
    const QString song = dir.filePath("Blue Bossa");
    test::writeStemWav(song + "/audio.wav", 22050, 2, test::shapedStereo(5, seconds));
    QByteArray beats, downbeats;
    for (int i = 0; i * 0.5 < seconds; ++i) {
        const QByteArray t = "{\"t\":" + QByteArray::number(i * 0.5) + "}";
        beats += (i ? "," : "") + t;
        if (i % 4 == 0)
            downbeats += (downbeats.isEmpty() ? "" : ",") + t;
    }
    QFile metro(song + "/metro.json");
    if (!metro.open(QIODevice::WriteOnly))
        return 1;
    // Unlike the gallery, this beat file also states the tempo.
    metro.write("{\"bpm\":120,\"beats\":[" + beats + "],\"downbeats\":[" + downbeats + "]}");
    metro.close();
    const char *names[] = {"vocals", "drums", "bass", "other"};
    // The progress, half and failed scenes get no stems, so they show the studio before stems
    // exist.
    const bool separated = state != "progress" && state != "half" && state != "failed";
    for (int i = 0; i < 4; ++i) {
        if (separated)
            test::writeStemWav(song + QStringLiteral("/Stems/%1.wav").arg(QLatin1String(names[i])), 22050, 2,
                               test::shapedStereo(i, seconds));
    }

    auto engine = std::make_unique<test::FakeEngineService>();
    // The raw pointer is taken before the store owns the engine, so the scenes can still drive it.
    test::FakeEngineService *fake = engine.get();
    // hold keeps the job unfinished for the progress scenes; failed makes it report the given
    // error.
    fake->hold = state == "progress" || state == "half";
    if (state == "failed")
        fake->error = std::make_exception_ptr(
            Error("The local Brisola engine did not start. Restart Brisola and try again."));
    ProjectStore store(ProjectScanner{dir.path()}, std::move(engine));
    store.reload();
    // Up to 5 s for the scan to find the one project, whose id opens the studio.
    if (!QTest::qWaitFor([&] { return !store.projects().empty(); }, 5000))
        return 1;
    WorkspaceTools tools;
    AudioOutputFactory factory(AudioOutputFactory::Kind::Silent);

    QQuickView view;
    view.setInitialProperties({{"store", QVariant::fromValue<QObject *>(&store)},
                               {"tools", QVariant::fromValue<QObject *>(&tools)},
                               {"factory", QVariant::fromValue<QObject *>(&factory)},
                               {"projectID", store.projects().front().id}});
    view.setSource(QUrl("qrc:/stems_studio_viewer/StemsStudioViewer.qml"));
    if (!view.rootObject())
        return 1;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(args[2].toInt(), args[3].toInt());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    // The root exposes the studio screen, and the screen its model and player.
    QQuickItem *screen = view.rootObject()->property("screen").value<QQuickItem *>();
    auto *model = screen->property("model").value<StemsStudioModel *>();
    StemsPlaybackEngine *player = model->playback();
    if (state == "half") {
        // The half scene waits for the fake to receive a progress callback, then reports 50%
        // through it.
        if (!QTest::qWaitFor([&] { return bool(fake->lastProgress); }, 5000))
            return 1;
        fake->lastProgress(EngineProgress{0.5, "Separating the stems", 3});
    }
    if (separated) {
        // Separated scenes wait for six tracks and five waveforms, then seek to 7.3 s so the
        // playhead is off zero.
        if (!QTest::qWaitFor([&] { return player->tracks().size() == 6 && model->waveforms().size() == 5; },
                             20000))
            return 1;
        player->seek(7.3);
    }
    if (state == "zoom8") {
        // The 100 ms wait lets the timeline lay out at the new zoom before it is scrolled to its
        // end by contentWidth minus its width.
        screen->setProperty("zoom", 8.0);
        QTest::qWait(100);
        if (QQuickItem *timeline = find(screen, "timeline"))
            timeline->setProperty("contentX",
                                  timeline->property("contentWidth").toDouble() - timeline->width());
    }
    if (state == "solo") {
        player->toggleSolo("bass");
        player->toggleMute("drums");
    }
    if (state == "scrub") {
        // Sets a scrub time with the scrubbing flag, as a drag in progress would.
        screen->setProperty("scrubTime", 15.0);
        screen->setProperty("isScrubbing", true);
    }
    if (state == "exporterror")
        player->setErrorMessage("Could not create the folder \u201cBlue Bossa\u201d: Permission denied");
    // Exported into a folder with a long path, and no file manager to show it.
    RecordingDesktopServices desktop;
    QTemporaryDir exports;
    // The desktop stub fails to reveal and answers a long folder, created first so the export has
    // a real target; it is given to the screen before exportStems runs.
    if (state == "revealfailed") {
        desktop.revealSucceeds = false;
        desktop.folderAnswer = exports.filePath("Rehearsals/Autumn set/Exported stems for the band");
        QDir().mkpath(desktop.folderAnswer);
        screen->setProperty("desktop", QVariant::fromValue<QObject *>(&desktop));
        model->exportStems();
    }
    // Half a second lets the scene settle; exit 0 only if the image is saved.
    QTest::qWait(500);
    return view.grabWindow().save(args[1]) ? 0 : 1;
}
