// Shows an account screen (the onboarding wizard at a step, the settings page or the account
// page) on a real store and, with --shot <file.png>, saves a picture of it.
// Usage: account_screens_preview [--screen onboarding|settings|account] [--step 0|1|2]
//        [--photo] [--display-name TEXT] [--width W] [--height H] [--shot out.png]
#include "AccountBench.h"

#include "render/FontLoader.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// These imports link in the statically built QML modules, so the Brisola.Account and
// Brisola.AccountTesting imports in the inline QML below can resolve.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountTestingPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // Each option that names a value takes an argument and falls back to the default given here;
    // --photo is a bare switch, and --shot has no default, so only isSet tells whether a picture
    // is wanted.
    parser.addOptions({
        {QStringLiteral("screen"), QStringLiteral("onboarding, settings or account."), QStringLiteral("name"),
         QStringLiteral("onboarding")},
        {QStringLiteral("step"), QStringLiteral("The wizard's step."), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("photo"), QStringLiteral("Give the user a photo served on 127.0.0.1.")},
        {QStringLiteral("display-name"), QStringLiteral("The user's display name."), QStringLiteral("text"),
         QStringLiteral("Ada Lovelace")},
        {QStringLiteral("count"), QStringLiteral("Charts in the library."), QStringLiteral("n"),
         QStringLiteral("12")},
        {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
         QStringLiteral("1280")},
        {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
         QStringLiteral("800")},
        {QStringLiteral("shot"), QStringLiteral("Save a screenshot and quit."), QStringLiteral("file")},
    });
    // QCommandLineParser::process handles --help itself and stops the program on an unknown
    // option, before any window exists.
    parser.process(app);
    brisola::FontLoader::registerBrandFonts();

    QQmlApplicationEngine engine;
    // The Loader stays inactive until the store has a non-empty uid, so no screen is built before
    // the sign-in below. Any --screen value other than "settings" or "account" falls through to
    // the onboarding wizard. The wizard's Timer moves it to window.step 300 ms after the wizard is
    // created, not at load time.
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        import Brisola.Account
        import Brisola.AccountTesting
        Window {
            id: window
            property alias bench: bench
            property string screen
            property int step
            property int count
            visible: true
            color: "white"
            AccountBench { id: bench }
            Loader {
                anchors.fill: parent
                active: bench.store.uid !== ""
                sourceComponent: window.screen === "settings" ? settings
                               : window.screen === "account" ? account : onboarding
            }
            Component {
                id: onboarding
                // Walked to the step as a user gets there, once it is on screen.
                OnboardingView {
                    id: wizard
                    auth: bench.store
                    Timer { interval: 300; running: true; onTriggered: wizard.move(window.step) }
                }
            }
            Component {
                id: settings
                SettingsView { auth: bench.store; instruments: ["Bass", "Guitar", "Piano", "Drums", "Voice", "Other"] }
            }
            Component {
                id: account
                AccountPlanView { auth: bench.store; projectCount: window.count; desktop: bench.desktop }
            }
        })");
    // If the inline QML fails to load, for example because a module does not resolve, there is no
    // root object to size or shoot, so the program exits with 1.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // toInt() returns 0 for text that is not a number, so a bad --width or --height gives a
    // zero-sized window rather than an error.
    window->resize(parser.value(QStringLiteral("width")).toInt(),
                   parser.value(QStringLiteral("height")).toInt());
    // These are set before the sign-in that activates the Loader, so whichever screen it builds
    // sees the chosen screen, step and count from the start.
    window->setProperty("screen", parser.value(QStringLiteral("screen")));
    window->setProperty("step", parser.value(QStringLiteral("step")).toInt());
    window->setProperty("count", parser.value(QStringLiteral("count")).toInt());
    // The QML alias "bench" is how C++ reaches the AccountBench object that the QML created and
    // owns.
    auto *bench = window->property("bench").value<brisola::test::AccountBench *>();
    // With --photo, the user's photo is /photo.png on the bench's own picture server. Without it,
    // a null QVariant signs the user in with no photo.
    const QVariant photo = parser.isSet(QStringLiteral("photo"))
                               ? QVariant(bench->pictureServer() + QStringLiteral("/photo.png"))
                               : QVariant();
    bench->signIn(QStringLiteral("preview-user"), QStringLiteral("ada@example.com"),
                  parser.value(QStringLiteral("display-name")), photo);
    // This applies only to the settings screen: "Piano" is one of the instruments that the
    // SettingsView above lists, so a choice shows as made.
    if (parser.value(QStringLiteral("screen")) == QLatin1String("settings"))
        bench->store()->updateProfileInstrument(QStringLiteral("Piano"));

    // The 2000 ms delay lets the wizard's 300 ms step move and any photo load settle before the
    // grab. The exit code is 0 when the PNG is saved and 2 when saving fails. Without --shot, the
    // window stays open until it is closed.
    if (parser.isSet(QStringLiteral("shot"))) {
        const QString file = parser.value(QStringLiteral("shot"));
        QTimer::singleShot(2000, window, [window, file] {
            QCoreApplication::exit(window->grabWindow().save(file) ? 0 : 2);
        });
    }
    return app.exec();
}
