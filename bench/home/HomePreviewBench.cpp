// The home page's grid and animated preview card playing for 10 s at 1440x900 (run under Xvfb
// with the software renderer: QT_QUICK_BACKEND=software). Prints the frames drawn and the CPU
// time of the process per frame; the card replays its entry every 3 s, as the carousel would.
// Once with an empty card, once with a chart page in it, as the carousel shows it.
#include "BenchQuick.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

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

// A one-page chart: a title, staves and chord names.
void writeChartPDF(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.setFont(QFont(QStringLiteral("Sans"), 22, QFont::Bold));
    painter.drawText(QRect(0, 40, page.width(), 40), Qt::AlignHCenter, QStringLiteral("Autumn Leaves"));
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    const char *chords[] = {"Cm7", "F7", "Bbmaj7", "Ebmaj7", "Am7b5", "D7", "Gm6", "G7"};
    for (int row = 0; row < 9; ++row) {
        const int top = 120 + row * 72;
        for (int line = 0; line < 5; ++line)
            painter.drawLine(40, top + line * 7, page.width() - 40, top + line * 7);
        const int bar = (page.width() - 80) / 4;
        for (int b = 0; b <= 4; ++b)
            painter.drawLine(40 + b * bar, top, 40 + b * bar, top + 28);
        for (int b = 0; b < 4; ++b)
            painter.drawText(46 + b * bar, top - 8, QString::fromLatin1(chords[(row * 4 + b) % 8]));
    }
}

// Plays the page for 10 s after half a second of start-up; prints the frames and CPU per frame. A
// quick run plays it for a few frames.
bool measure(const char *what, const QUrl &pdf)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Brisola.Screens
        Rectangle {
            id: page
            property url pdf
            color: "white"
            SonicGrid { anchors.fill: parent; opacity: 0.16 }
            Repeater {
                id: cards
                property int round: 0
                model: [cards.round]
                delegate: HomeIntelligencePreview {
                    x: 900; y: 140
                    title: "Autumn Leaves"; key: "Bb"; bpm: 128
                    pdfURL: page.pdf
                    direction: cards.round % 2 ? -1 : 1
                }
            }
            Timer { interval: 3000; repeat: true; running: true; onTriggered: cards.round += 1 }
        }
    )",
                      QUrl());
    std::unique_ptr<QQuickItem> root(
        qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("pdf"), pdf}})));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(1440, 900);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1440, 900));
    window.show();

    QEventLoop loop;
    int frames = 0;
    double start = 0;
    if (brisola::bench::quick()) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (++frames == 3)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("home preview, %s: %d frames drawn\n", what, frames);
        root.reset();
        return frames >= 3;
    }
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    QTimer::singleShot(500, &window, [&] {
        frames = 0;
        start = cpuSeconds();
        QTimer::singleShot(10000, &window, [&] {
            const double cpu = cpuSeconds() - start;
            std::printf("home preview, %s, 10 s at 1440x900: %d frames, %.2f ms CPU per frame (target < 4)\n",
                        what, frames, frames ? cpu * 1000 / frames : 0.0);
            loop.quit();
        });
    });
    loop.exec();
    root.reset();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const brisola::bench::QuickRun quickRun(argc, argv);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Autumn Leaves.pdf"));
    writeChartPDF(pdf);
    if (!measure("empty card", QUrl()) || !measure("with its chart page", QUrl::fromLocalFile(pdf)))
        return 1;
    return 0;
}
