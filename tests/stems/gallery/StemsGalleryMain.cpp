// Shows the stems studio's track views over generated stems and saves a screenshot:
//   stems_gallery <out.png> <width> <height> [menu] [zoom]
#include "../StemsTestSupport.h"
#include "playback/NullOutput.h"
#include "stems/StemsStudioModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Brisola_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

using namespace brisola;

int main(int argc, char **argv)
{
    // Needs an output path, a width and a height; too few arguments end with code 2.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    QTemporaryDir dir;
    const double seconds = 24;
    // Four stems under song/Stems and a mix from seed 5, each 24 seconds at 22.05 kHz, so every
    // lane looks distinct.
    const char *names[] = {"vocals", "drums", "bass", "other"};
    for (int i = 0; i < 4; ++i)
        test::writeStemWav(dir.filePath(QStringLiteral("song/Stems/%1.wav").arg(QLatin1String(names[i]))),
                           22050, 2, test::shapedStereo(i, seconds));
    test::writeStemWav(dir.filePath("song/audio.wav"), 22050, 2, test::shapedStereo(5, seconds));
    QByteArray beats, downbeats;
    // Beats every half second (120 BPM), each fourth a downbeat: 48 beats and 12 downbeats over 24
    // seconds.
    for (int i = 0; i * 0.5 < seconds; ++i) {
        const QByteArray t = "{\"t\":" + QByteArray::number(i * 0.5) + "}";
        beats += (i ? "," : "") + t;
        if (i % 4 == 0)
            downbeats += (downbeats.isEmpty() ? "" : ",") + t;
    }
    QFile tempo(dir.filePath("song/tempo.json"));
    if (!tempo.open(QIODevice::WriteOnly))
        return 1;
    tempo.write("{\"beats\":[" + beats + "],\"downbeats\":[" + downbeats + "]}");
    tempo.close();

    BrizProject project;
    project.id = dir.filePath("song");
    project.title = "Blue Bossa";
    project.bpm = 120;
    project.key = "C";
    project.folderURL = QUrl::fromLocalFile(project.id);
    project.audioURL = QUrl::fromLocalFile(dir.filePath("song/audio.wav"));
    project.metroURL = QUrl::fromLocalFile(dir.filePath("song/tempo.json"));
    // A NullOutput lets playback run without a sound device.
    StemsStudioModel model(project, nullptr,
                           std::make_unique<StemsPlaybackEngine>(std::make_unique<NullOutput>()));
    // Up to 20 s for the six tracks to load before their states can be set.
    if (!QTest::qWaitFor([&] { return model.playback()->tracks().size() == 6; }, 20000))
        return 1;
    // Muting, soloing, panning and a lowered volume put each lane state into the screenshot.
    model.playback()->toggleMute("drums");
    model.playback()->toggleSolo("bass");
    model.playback()->toggleSolo("vocals");
    model.playback()->setPan(-0.6f, "vocals");
    model.playback()->setVolume(0.4f, "other");
    if (!QTest::qWaitFor([&] { return model.waveforms().size() == 5; }, 20000))
        return 1;

    QQuickView view;
    // An optional fourth argument "menu" opens the menu and a fifth sets the zoom, 1 when absent.
    view.setInitialProperties({{"model", QVariant::fromValue(static_cast<QObject *>(&model))},
                               {"openMenu", args.size() > 4 && args[4] == "menu"},
                               {"zoom", args.size() > 5 ? args[5].toDouble() : 1.0}});
    view.setSource(QUrl("qrc:/stems_gallery/StemsGallery.qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(args[2].toInt(), args[3].toInt());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;
    // A short wait before grabbing; the exit code is 0 only if the image is saved.
    QTest::qWait(400);
    return view.grabWindow().save(args[1]) ? 0 : 1;
}
