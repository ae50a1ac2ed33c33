// The home page's grid and animated preview card playing for 10 s at 1440x900 (run under Xvfb
// with the software renderer: QT_QUICK_BACKEND=software). Prints the frames drawn and the CPU
// time of the process per frame; the card replays its entry every 3 s, as the carousel would.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Brisola.Screens
        Rectangle {
            color: "white"
            SonicGrid { anchors.fill: parent; opacity: 0.16 }
            Repeater {
                id: cards
                property int round: 0
                model: [cards.round]
                delegate: HomeIntelligencePreview {
                    x: 900; y: 140
                    title: "Autumn Leaves"; key: "Bb"; bpm: 128
                    direction: cards.round % 2 ? -1 : 1
                }
            }
            Timer { interval: 3000; repeat: true; running: true; onTriggered: cards.round += 1 }
        }
    )",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1440, 900);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1440, 900));
    window.show();

    int frames = 0;
    double start = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    QTimer::singleShot(500, &window, [&] {
        frames = 0;
        start = cpuSeconds();
        QTimer::singleShot(10000, &window, [&] {
            const double cpu = cpuSeconds() - start;
            std::printf("home preview, 10 s at 1440x900: %d frames, %.2f ms CPU per frame (target < 4)\n",
                        frames, frames ? cpu * 1000 / frames : 0.0);
            QCoreApplication::quit();
        });
    });
    return app.exec();
}
