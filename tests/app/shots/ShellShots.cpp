// Pictures of the shell for looking at it under Xvfb (not a test):
//   app_shots --shot out.png [--width W --height H] [--page id] [--kind "Drums"] [--signed-out]
//             [--hidden] [--wizard] [--wizard-step 1|2|3] [--pointer x,y]
// The window runs in preview mode over a library of three transcriptions in a temporary folder.
#include "app/AppShell.h"

#include "FakeUpdater.h"
#include "LibraryTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestHome.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// The shell's QML modules are linked statically, so each plugin is imported by name to register
// its types before Main.qml loads.
Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;

int main(int argc, char **argv)
{
    // The library below is built under this home's data folder, and the home outlives the
    // application and the shell.
    test::TestHome home;
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    // Options given a fourth value have a default, so width, height, page, kind and count always
    // have a value, while the rest are tested with isSet.
    parser.addOptions({{"shot", "Save a picture and quit.", "file"},
                       {"width", "Window width.", "px", "1440"},
                       {"height", "Window height.", "px", "900"},
                       {"page", "Page id.", "id", "home"},
                       {"kind", "Selected chart kind.", "kind", "Chart"},
                       {"signed-out", "Show the route a signed-out user meets."},
                       {"gate", "Show the update gate while the check runs."},
                       {"hidden", "Hide the sidebar."},
                       {"wizard", "Open the import wizard."},
                       {"delay", "Wait this long before the picture.", "ms"},
                       {"wizard-step", "Open the import wizard at this step, with a song chosen.", "1|2|3"},
                       {"menu", "Open a menu of the menu bar.", "fileMenu|helpMenu"},
                       {"pointer", "Put the pointer here.", "x,y"},
                       {"count", "Transcriptions in the library.", "n", "3"},
                       {"query", "Search text of the library.", "text"},
                       {"open", "Open this transcription in the workspace.", "title"},
                       {"stems", "Show the stems studio of the opened transcription."},
                       {"row-menu", "Open the row menu of the first transcription."},
                       {"export-to", "Export the opened transcription's PDF into this folder.", "folder"}});
    parser.process(app);

    const QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    const int count = parser.value("count").toInt();
    for (int i = 0; i < count; ++i) {
        static const char *const names[] = {"Blue in Green", "Autumn Leaves", "So What"};
        // Names past the three fixed ones use i + 1, so with --count 5 the last two are "Song 4"
        // and "Song 5".
        const QString name = i < 3 ? QString::fromLatin1(names[i]) : QStringLiteral("Song %1").arg(i + 1);
        // Every other one has a score, so it opens in the chart editor.
        QStringList files{name + ".pdf"};
        // Odd indexes get a score, so with the default three only "Autumn Leaves" gets a .mscx
        // beside its PDF.
        if (i % 2 == 1)
            files.append(name + ".mscx");
        test::makeFolder(root, name, files);
    }

    RecordingDesktopServices desktop;
    test::FakeUpdater *updater = nullptr;
    AppShell::Parts parts;
    // The factory fills updater when the shell builds its update controller, which lets the
    // signed-out branch below reach the fake's delegate.
    parts.makeUpdateController = [&](DesktopServices &services) {
        return std::make_unique<UpdateController>(
            [&](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                auto fake = std::make_unique<test::FakeUpdater>(driver, delegate);
                updater = fake.get();
                return fake;
            },
            services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
    };
    // The store scans the temporary library folder and is given a fake engine service.
    parts.makeStore = [&] {
        return std::make_unique<ProjectStore>(ProjectScanner{root},
                                              std::make_unique<test::FakeEngineService>());
    };
    parts.locateIdentityFile = [] { return QString(); };
    const bool signedOut = parser.isSet(QStringLiteral("signed-out"));
    const bool gate = parser.isSet(QStringLiteral("gate"));
    // --ui-preview is passed only when neither --signed-out nor --gate is set, so those two show
    // the shell's normal start-up route.
    AppShell shell(signedOut || gate ? QStringList{"brisola"} : QStringList{"brisola", "--ui-preview"},
                   desktop, std::move(parts));
    // Telling the delegate that no update was found ends the check; without this the check keeps
    // running, which is what --gate relies on to show the gate.
    if (signedOut)
        updater->delegate.updaterDidNotFindUpdate(UpdateError(QStringLiteral("current")));
    // The tour belongs to another screen; these pictures show the frame under it.
    QSettings().setValue(QStringLiteral("beta.tour.completed.v1"), true);
    // Both settings are written before Main.qml loads, so the window starts with the sidebar
    // hidden or shown as asked.
    QSettings().setValue(QStringLiteral("workspace.sidebar.hidden"), parser.isSet(QStringLiteral("hidden")));

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    // A load that fails leaves no root object, and the program then exits with 1.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    // Page, kind, wizard and query take effect only if the content view is found; otherwise the
    // picture shows the window as loaded.
    if (QObject *view = window->findChild<QObject *>(QStringLiteral("contentView"))) {
        auto *model = view->property("model").value<QObject *>();
        model->setProperty("pageID", parser.value("page"));
        shell.store()->setSelectedKindText(parser.value("kind"));
        if (parser.isSet("wizard") || parser.isSet("wizard-step"))
            QMetaObject::invokeMethod(model, "importAudio");
        if (parser.isSet("wizard-step")) {
            // An empty file with a song's name is created so acceptAudio has a real local file to
            // take.
            const QString song = QDir(home.path()).filePath(QStringLiteral("Blue Bossa.mp3"));
            QFile(song).open(QIODevice::WriteOnly);
            shell.store()->acceptAudio(QUrl::fromLocalFile(song));
            // Once the sheet has opened (opening starts it at the first step).
            QTimer::singleShot(150, window, [&parser, window] {
                QObject *sheet = window->findChild<QObject *>(QStringLiteral("importWizardSheet"));
                QObject *wizard = sheet ? sheet->property("wizard").value<QObject *>() : nullptr;
                for (int step = 1; wizard && step < parser.value("wizard-step").toInt(); ++step)
                    QMetaObject::invokeMethod(wizard, "advance");
            });
        }
        if (parser.isSet("query"))
            shell.store()->setQuery(parser.value("query"));
    }
    // Once the library scan has found the transcriptions (a busy machine takes longer).
    QTimer scanned;
    // The timer polls every 100 ms until the store lists projects, then stops, so the actions
    // below run on one tick only.
    scanned.setInterval(100);
    if (parser.isSet("open") || parser.isSet("row-menu")) {
        scanned.start();
        QObject::connect(&scanned, &QTimer::timeout, window, [&] {
            if (shell.store()->projects().empty())
                return;
            scanned.stop();
            // Only a project whose title equals --open is set pending for the reader.
            for (const BrizProject &project : shell.store()->projects())
                if (project.title == parser.value("open"))
                    shell.store()->setPendingReaderProjectID(project.id);
            // Stems, export and the row menu act only if their object exists on that tick; if it
            // is missing they are skipped, not retried.
            if (parser.isSet("stems"))
                if (QObject *workspace =
                        window->findChild<QObject *>(QStringLiteral("transcriptionWorkspace")))
                    QMetaObject::invokeMethod(workspace->property("model").value<QObject *>(), "showStems");
            if (parser.isSet("export-to"))
                if (QObject *workspace =
                        window->findChild<QObject *>(QStringLiteral("transcriptionWorkspace"))) {
                    // The recording desktop answers the folder request with this path, so the
                    // export goes into the asked folder.
                    desktop.folderAnswer = parser.value("export-to");
                    QMetaObject::invokeMethod(workspace->property("model").value<QObject *>(), "exportFiles");
                }
            if (parser.isSet("row-menu"))
                if (QObject *menu = window->findChild<QObject *>(QStringLiteral("rowMenu"))) {
                    menu->setProperty("x", 400);
                    menu->setProperty("y", 60);
                    QMetaObject::invokeMethod(menu, "open");
                }
        });
    }
    if (parser.isSet("menu")) {
        if (QObject *menu = window->findChild<QObject *>(parser.value("menu")))
            QMetaObject::invokeMethod(menu, "open");
    }
    if (parser.isSet("pointer")) {
        // Missing parts become 0, so "50" gives the point (50, 0).
        const QStringList at = parser.value("pointer").split(',');
        const QPoint point(at.value(0).toInt(), at.value(1).toInt());
        // Once the window is on screen, so the move reaches it as a hover.
        QTimer::singleShot(300, window, [window, point] { QCursor::setPos(window->mapToGlobal(point)); });
    }
    if (parser.isSet("shot")) {
        // Long enough for the tooltip delay when a pointer is given.
        const int delay = parser.isSet("delay")     ? parser.value("delay").toInt()
                          : parser.isSet("pointer") ? 1800
                                                    : 600;
        // The grab is saved to the --shot file, and quitting ends app.exec(), whose result is the
        // program's exit code.
        QTimer::singleShot(delay, window, [&] {
            window->grabWindow().save(parser.value("shot"));
            QCoreApplication::quit();
        });
    }
    // Without --shot nothing calls quit, so the window stays open until it is closed.
    return app.exec();
}
