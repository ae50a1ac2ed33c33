// Shows the sign-in gate on a real store in one state and, with --shot <file.png>, saves a picture.
// Usage: account_gate_preview [--state idle|signing|nobrowser|browserfailed|error|plain|unset]
//                             [--width W] [--height H]
//                             [--shot out.png]
#include "GateBench.h"

#include "render/FontLoader.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// These imports link in the statically built QML modules that the inline QML imports.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountTestingPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // --state defaults to idle. --shot has no default, so its presence alone asks for a picture.
    parser.addOptions(
        {{QStringLiteral("state"),
          QStringLiteral("idle, signing, nobrowser, browserfailed (started, then failed), error, plain or "
                         "unset (no configuration)."),
          QStringLiteral("s"), QStringLiteral("idle")},
         {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
          QStringLiteral("1440")},
         {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
          QStringLiteral("900")},
         {QStringLiteral("shot"), QStringLiteral("Save a screenshot and quit."), QStringLiteral("file")}});
    parser.process(app);
    brisola::FontLoader::registerBrandFonts();

    QQmlApplicationEngine engine;
    // The gate fills a black window and runs on the bench's real store.
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        import Brisola.Account
        import Brisola.AccountTesting
        Window {
            property alias bench: bench
            visible: true
            color: "black"
            GateBench { id: bench }
            LoginGateView { anchors.fill: parent; auth: bench.store }
        })");
    // A load failure leaves no root object to size or shoot, so the program exits with 1.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    window->resize(parser.value(QStringLiteral("width")).toInt(),
                   parser.value(QStringLiteral("height")).toInt());
    auto *bench = window->property("bench").value<brisola::test::GateBench *>();

    const QString state = parser.value(QStringLiteral("state"));
    // The chosen state is applied 300 ms after start, once the window shows. "unset" returns at
    // once and leaves the store with no configuration at all. "idle" configures the store and
    // matches no later branch, so nothing else happens.
    QTimer::singleShot(300, window, [bench, state] {
        if (state == QLatin1String("unset"))
            return;
        if (state == QLatin1String("plain")) {
            // An empty client id gives a configuration that lacks it, and signing in against that
            // yields the plain status shown.
            bench->configure(QString());
            bench->store()->signIn(); // no client id: a plain status
            return;
        }
        bench->configure();
        if (state == QLatin1String("signing") || state == QLatin1String("error") ||
            state == QLatin1String("nobrowser") || state == QLatin1String("browserfailed")) {
            // "nobrowser" makes the browser fail to open. The other three states open it, and only
            // "browserfailed" holds back the verdict until answerBrowser is called.
            bench->setBrowserOpens(state != QLatin1String("nobrowser"));
            bench->setBrowserAnswersLater(state == QLatin1String("browserfailed"));
            bench->store()->signIn();
            // The bench's browser never calls back, so the sign-in would wait indefinitely.
            // Cancelling it after 200 ms is what produces the error state.
            if (state == QLatin1String("error"))
                QTimer::singleShot(200, bench, [bench] { bench->store()->cancelSignIn(); });
            // The browser started, and 200 ms later it reports failure, which gives the "started,
            // then failed" state.
            if (state == QLatin1String("browserfailed"))
                QTimer::singleShot(200, bench, [bench] { bench->answerBrowser(false); });
        }
    });
    if (parser.isSet(QStringLiteral("shot"))) {
        const QString file = parser.value(QStringLiteral("shot"));
        // The grab happens at 1500 ms, well after the 300 ms setup and its 200 ms follow-ups. It
        // exits with 0 when the PNG is saved and 2 when saving fails.
        QTimer::singleShot(1500, window, [window, file] {
            QCoreApplication::exit(window->grabWindow().save(file) ? 0 : 2);
        });
    }
    return app.exec();
}
