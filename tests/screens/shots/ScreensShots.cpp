// Pictures of the home page and the import wizard for looking at them under Xvfb (not a test):
//   screens_shots --shot out.png [--width W --height H] [--featured] [--drag]
//                 [--wizard audio|kind|upload] [--audio] [--uploading] [--failed]
// The application window runs in preview mode over a library in a temporary folder, with a
// scripted engine.
#include "app/AppShell.h"

#include "FakeEngineService.h"
#include "FakeUpdater.h"
#include "LibraryTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestHome.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;

namespace {

QQuickItem *visibleNamed(QObject *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    test::TestHome home;
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    parser.addOptions({{"shot", "Save a picture and quit.", "file"},
                       {"width", "Window width.", "px", "1440"},
                       {"height", "Window height.", "px", "900"},
                       {"featured", "A library whose transcriptions have their PDF."},
                       {"drag", "A file dragged over the home drop zone."},
                       {"wizard", "Open the import wizard at this step.", "step"},
                       {"audio", "The draft holds audio."},
                       {"uploading", "The upload runs at 40 %."},
                       {"failed", "The upload failed."}});
    parser.process(app);

    const QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    if (parser.isSet("featured")) {
        for (const char *name : {"Blue in Green", "Autumn Leaves"})
            test::makeFolder(root, QString::fromLatin1(name), {QString::fromLatin1(name) + ".pdf"});
    }
    const QString audio =
        QDir(home.path()).filePath(QStringLiteral("Music/Blue Bossa (live at the club).wav"));
    test::writeFile(audio, "RIFF");

    RecordingDesktopServices desktop;
    test::FakeEngineService *engine = nullptr;
    AppShell::Parts parts;
    parts.makeUpdateController = [&](DesktopServices &services) {
        return std::make_unique<UpdateController>(
            [&](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                return std::make_unique<test::FakeUpdater>(driver, delegate);
            },
            services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
    };
    parts.makeStore = [&] {
        auto fake = std::make_unique<test::FakeEngineService>();
        engine = fake.get();
        return std::make_unique<ProjectStore>(ProjectScanner{root}, std::move(fake));
    };
    parts.locateIdentityFile = [] { return QString(); };
    AppShell shell(QStringList{"brisola", "--ui-preview"}, desktop, std::move(parts));
    QSettings().setValue(QStringLiteral("beta.tour.completed.v1"), true);

    QQmlApplicationEngine qml;
    qml.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    qml.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    if (qml.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(qml.rootObjects().constFirst());
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    ProjectStore *store = shell.store();

    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(audio)});
    QTimer::singleShot(300, window, [&] {
        if (parser.isSet("drag")) {
            if (QQuickItem *zone = visibleNamed(window, QStringLiteral("heroDropZone"))) {
                const QPointF at = zone->mapToScene(QPointF(zone->width() / 2, zone->height() / 2));
                QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &enter);
            }
        }
        const QString step = parser.value("wizard");
        if (step.isEmpty())
            return;
        QObject *view = window->findChild<QObject *>(QStringLiteral("contentView"));
        QMetaObject::invokeMethod(view->property("model").value<QObject *>(), "importAudio");
        if (parser.isSet("audio") || step != "audio")
            store->acceptAudio(QUrl::fromLocalFile(audio));
        QObject *sheet = window->findChild<QObject *>(QStringLiteral("importWizardSheet"));
        auto *wizard = sheet->property("wizard").value<QObject *>();
        if (step != "audio")
            QMetaObject::invokeMethod(wizard, "advance");
        if (step == "upload")
            QMetaObject::invokeMethod(wizard, "advance");
        if (parser.isSet("uploading")) {
            engine->reports = {{0.4, QStringLiteral("Uploading your audio"), 2}};
            engine->hold = true;
            QMetaObject::invokeMethod(wizard, "advance");
        } else if (parser.isSet("failed")) {
            engine->error = std::make_exception_ptr(
                std::runtime_error("The analysis engine stopped before the chart was ready."));
            QMetaObject::invokeMethod(wizard, "advance");
        }
    });
    if (parser.isSet("shot")) {
        QTimer::singleShot(1500, window, [&] {
            window->grabWindow().save(parser.value("shot"));
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
