// Saves a picture of the update gate in each of its states, for looking at it (run under xvfb-run).
// Usage: updates_gate_shots <folder> [width height]
#include "GateFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // A fixed style, so the pictures do not depend on the platform's style.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QStringList arguments = app.arguments();
    // Either a folder alone, or a folder, width and height; anything else prints the usage and
    // exits with 2.
    if (arguments.size() != 2 && arguments.size() != 4) {
        std::fprintf(stderr, "usage: updates_gate_shots <folder> [width height]\n");
        return 2;
    }
    const QDir folder(arguments.at(1));
    const QSize size =
        arguments.size() == 4 ? QSize(arguments.at(2).toInt(), arguments.at(3).toInt()) : QSize(1440, 900);
    brisola::test::GateFixture fixture;

    // Each entry names a picture and drives the fixture into its state; "checking" drives nothing
    // and shows the freshly restarted controller.
    const std::vector<std::pair<QString, std::function<void()>>> states{
        {QStringLiteral("checking"), [] {}},
        {QStringLiteral("required"), [&] { fixture.offer(QStringLiteral("1.4.2")); }},
        {QStringLiteral("downloading-40"), [&] { fixture.download(48'200'000, 19'280'000); }},
        {QStringLiteral("unpacking"), [&] { fixture.unpack(0.63); }},
        {QStringLiteral("installing"), [&] { fixture.install(); }},
        {QStringLiteral("failed"),
         [&] {
             fixture.fail(QStringLiteral("Brisola could not reach the update server (Connection refused)."));
         }},
        {QStringLiteral("failed-no-browser"),
         [&] {
             fixture.fail(QStringLiteral("Brisola could not reach the update server (Connection refused)."));
             // The opener's answer is held, so opening the download page stays pending until it is
             // answered false, as when no browser can be started.
             fixture.setOpenersAnswerLater(true);
             fixture.controller()->openDownloadPage();
             fixture.answerOpeners(false);
         }},
    };
    int failures = 0;
    for (const auto &[name, drive] : states) {
        // Each state starts from a new controller, so reports from earlier states do not carry
        // over.
        fixture.restart(QString());
        drive();
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(fixture.controller())}});
        view.setSource(
            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/Updates/UpdateGateView.qml")));
        // A view that fails to load counts as a failure and gets no picture.
        if (view.status() != QQuickView::Ready) {
            ++failures;
            continue;
        }
        view.resize(size);
        view.show();
        // The spinner keeps animating, so wait for the first frames rather than for quiet.
        QEventLoop loop;
        int frames = 0;
        // Three swapped frames are taken as enough for the view to be drawn.
        QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
            if (++frames == 3)
                loop.quit();
        });
        loop.exec();
        // For example gate-unpacking-1440x900.png.
        const QString file = folder.filePath(
            QStringLiteral("gate-%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        if (!view.grabWindow().save(file))
            ++failures;
    }
    // Exit code 1 when any state failed to load or to save.
    return failures == 0 ? 0 : 1;
}
