// Shows the kit's gallery and, with --shot <file.png>, saves a picture of it and quits.
// Usage: ui_gallery [--shot out.png] [--width W] [--height H] [--page N] [--pointer x,y]
#include "render/FontLoader.h"

#include <QCommandLineParser>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built UI plugin's QML module into the program so Gallery.qml can import it.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("shot"), QStringLiteral("Save a screenshot and quit."), QStringLiteral("file")},
         {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
          QStringLiteral("1200")},
         {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
          QStringLiteral("900")},
         {QStringLiteral("page"), QStringLiteral("Gallery page."), QStringLiteral("n"), QStringLiteral("0")},
         {QStringLiteral("pointer"), QStringLiteral("Put the pointer here (hover looks)."),
          QStringLiteral("x,y")}});
    // Parses the options above; an unknown option or a missing value ends the program with a
    // message.
    parser.process(app);
    brisola::FontLoader::registerBrandFonts();

    QQmlApplicationEngine engine;
    // Set before load, so the root window is created with these sizes and this page; a value that
    // is not a number becomes 0.
    engine.setInitialProperties({{QStringLiteral("width"), parser.value(QStringLiteral("width")).toInt()},
                                 {QStringLiteral("height"), parser.value(QStringLiteral("height")).toInt()},
                                 {QStringLiteral("page"), parser.value(QStringLiteral("page")).toInt()}});
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    // Exit code 1 when the QML could not be loaded.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (parser.isSet(QStringLiteral("pointer"))) {
        const QStringList at = parser.value(QStringLiteral("pointer")).split(QLatin1Char(','));
        // Anything but exactly two parts, such as "10" or "1,2,3", leaves the pointer where it is;
        // "300,40" puts it 300 px right of and 40 px below the window's top left corner.
        if (at.size() == 2) {
            const QPoint point(at.at(0).toInt(), at.at(1).toInt());
            QTimer::singleShot(800, window, [window, point] { QCursor::setPos(window->mapToGlobal(point)); });
        }
    }
    if (parser.isSet(QStringLiteral("shot"))) {
        const QString file = parser.value(QStringLiteral("shot"));
        // Fires at 1500 ms, after the 800 ms pointer move, so hover looks are in the picture; the
        // exit code is 0 when the PNG was written and 2 when it was not.
        QTimer::singleShot(1500, window, [window, file] {
            const bool saved = window->grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }
    // Without --shot the program runs until its window is closed.
    return app.exec();
}
