// Pictures of the home page and the import wizard for looking at them under Xvfb (not a test):
//   screens_shots --shot out.png [--width W --height H] [--featured] [--drag]
//                 [--wizard audio|kind|upload] [--audio] [--uploading] [--failed]
//                 [--preview-at SECONDS] [--reduce-motion] [--tour STEP] [--toast]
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
#include <QPainter>
#include <QPdfWriter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Links in the plugins of the statically built QML modules, so Main.qml can import their types
// without looking for plugin files.
Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;

namespace {

// Items made by a repeater are not QObject children of anything; search the item tree too.
QQuickItem *visibleItem(QQuickItem *item, const QString &name)
{
    // An invisible item ends the search down its branch, so a match must be visible itself and
    // under visible parents; a hidden page's children are never returned.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first, in childItems order; the first visible match wins.
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

// Searches the visual item tree from the window's content item first, where delegate items live,
// then falls back to the QObject children with that name. Returns nullptr when neither has a
// visible match.
QQuickItem *visibleNamed(QObject *root, const QString &name)
{
    if (auto *window = qobject_cast<QQuickWindow *>(root)) {
        if (QQuickItem *found = visibleItem(window->contentItem(), name))
            return found;
    }
    // findChildren searches recursively and lists every child with the name; the first visible one
    // is taken.
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// A one-page chart: a title, staves and chord names, enough to tell it apart at a glance.
void writeChartPDF(const QString &path, const QString &title, bool landscape)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // One device unit per point, so the fixed offsets below are in points whatever the page size.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.setFont(QFont(QStringLiteral("Sans"), 22, QFont::Bold));
    painter.drawText(QRect(0, 40, page.width(), 40), Qt::AlignHCenter, title);
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    const char *chords[] = {"Cmaj7", "Am7", "Dm7", "G7", "Em7", "A7", "Dm7", "G7"};
    // Five staff rows on a landscape page and nine on a portrait one, 72 units apart from 120. The
    // last portrait row starts at 120 + 8 * 72 = 696 and ends at 724, inside an A4 height of 842;
    // the last landscape row ends at 436, inside 595.
    for (int row = 0; row < (landscape ? 5 : 9); ++row) {
        const int top = 120 + row * 72;
        for (int line = 0; line < 5; ++line)
            painter.drawLine(40, top + line * 7, page.width() - 40, top + line * 7);
        // Four bars share the width between 40-unit margins; on a 595-unit-wide page, (595 - 80) /
        // 4 = 128.
        const int bar = (page.width() - 80) / 4;
        // The loop runs to b == 4 so five lines close both ends of the four bars.
        for (int b = 0; b <= 4; ++b)
            painter.drawLine(40 + b * bar, top, 40 + b * bar, top + 28);
        for (int b = 0; b < 4; ++b)
            painter.drawText(46 + b * bar, top - 8, QString::fromLatin1(chords[(row * 4 + b) % 8]));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so it is destroyed last, after the engine, shell and application that use
    // its folders.
    test::TestHome home;
    QApplication app(argc, argv);
    // The style must be chosen before any QML is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    // Width and height default to 1440 by 900; options with a value name take an argument, the
    // rest are flags.
    parser.addOptions({{"shot", "Save a picture and quit.", "file"},
                       {"width", "Window width.", "px", "1440"},
                       {"height", "Window height.", "px", "900"},
                       {"featured", "A library whose transcriptions have their PDF."},
                       {"drag", "A file dragged over the home drop zone."},
                       {"wizard", "Open the import wizard at this step.", "step"},
                       {"audio", "The draft holds audio."},
                       {"uploading", "The upload runs at 40 %."},
                       {"failed", "The upload failed."},
                       {"preview-at", "Hold the preview card at this moment.", "seconds"},
                       {"reduce-motion", "The preview card rests at once."},
                       {"landscape", "The featured charts are landscape pages."},
                       {"tour", "Show the quick guide at this step (0-3).", "step"},
                       {"toast", "Show the first-chart toast."}});
    // Exits with a message on an unknown option.
    parser.process(app);

    // The store's scanner reads this folder, so anything written here before the shell starts is
    // found at the first scan.
    const QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    // Two transcriptions, each with its PDF, beats and chords, written before the shell so the
    // first scan finds them.
    if (parser.isSet("featured")) {
        for (const char *name : {"Blue in Green", "Autumn Leaves"}) {
            const QString folder =
                test::makeFolder(root, QString::fromLatin1(name),
                                 {QString::fromLatin1(name) + ".pdf", "metro.json", "chords.txt"});
            writeChartPDF(QDir(folder).filePath(QString::fromLatin1(name) + ".pdf"),
                          QString::fromLatin1(name), parser.isSet("landscape"));
            QByteArray beats = "{\"beats\": [";
            // 64 beats at 128 per minute: t = i * 60 / 128, so beat 1 falls at 0.46875 s and beat
            // 63 at 29.53125 s.
            for (int i = 0; i < 64; ++i)
                beats += (i ? "," : "") + QByteArray("{\"t\": ") + QByteArray::number(i * 60.0 / 128) + "}";
            test::writeFile(QDir(folder).filePath("metro.json"), beats + "]}");
            // One chord per line, as a time in seconds followed by its name.
            test::writeFile(QDir(folder).filePath("chords.txt"), "0.0 Bbmaj7\n2.0 Gm7\n");
        }
    }
    const QString audio =
        QDir(home.path()).filePath(QStringLiteral("Music/Blue Bossa (live at the club).wav"));
    // Four bytes under a long title: the dragged and accepted file only has to exist, since the
    // engine is scripted.
    test::writeFile(audio, "RIFF");

    RecordingDesktopServices desktop;
    // Stays null until the shell calls makeStore; the store owns the engine and this raw pointer
    // is kept only to script it later.
    test::FakeEngineService *engine = nullptr;
    AppShell::Parts parts;
    parts.makeUpdateController = [&](DesktopServices &services) {
        return std::make_unique<UpdateController>(
            [&](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                return std::make_unique<test::FakeUpdater>(driver, delegate);
            },
            services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
    };
    // The lambda captures engine by reference, so the timer below can set the engine's reports,
    // hold and error.
    parts.makeStore = [&] {
        auto fake = std::make_unique<test::FakeEngineService>();
        engine = fake.get();
        return std::make_unique<ProjectStore>(ProjectScanner{root}, std::move(fake));
    };
    parts.locateIdentityFile = [] { return QString(); };
    // The shell is started in preview mode with the desktop and parts made above.
    AppShell shell(QStringList{"brisola", "--ui-preview"}, desktop, std::move(parts));
    // Both settings are written before Main.qml loads; the tour counts as done unless --tour asks
    // for it.
    QSettings().setValue(QStringLiteral("beta.tour.completed.v1"), !parser.isSet("tour"));
    QSettings().setValue(QStringLiteral("accessibility.reduceMotion"), parser.isSet("reduce-motion"));

    QQmlApplicationEngine qml;
    // The shell is an initial property, so it is set before the root component completes.
    qml.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    qml.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    // A Main.qml that fails to load ends the run with status 1.
    if (qml.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(qml.rootObjects().constFirst());
    // A width or height that is not a number becomes 0.
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    ProjectStore *store = shell.store();

    // Lives in main's scope so the drag event below can keep pointing at it.
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(audio)});
    // Runs 300 ms into the event loop, once the window is up. It applies drag, tour, toast and
    // wizard in that order.
    QTimer::singleShot(300, window, [&] {
        if (parser.isSet("drag")) {
            if (QQuickItem *zone = visibleNamed(window, QStringLiteral("heroDropZone"))) {
                const QPointF at = zone->mapToScene(QPointF(zone->width() / 2, zone->height() / 2));
                // Only an enter event is sent, with no drop, so the zone stays in its hovering
                // look for the picture.
                QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &enter);
            }
        }
        QObject *content = window->findChild<QObject *>(QStringLiteral("contentView"));
        if (parser.isSet("tour")) {
            QObject *tour = window->findChild<QObject *>(QStringLiteral("tourOverlay"));
            tour->setProperty("step", parser.value("tour").toInt());
        }
        if (parser.isSet("toast")) {
            QObject *model = content->property("model").value<QObject *>();
            // 600000 ms, ten minutes, keeps the toast up until the picture is taken.
            model->setProperty("milestoneDuration", 600000);
            // The library was empty at launch; its first chart arrives now.
            const QString folder = test::makeFolder(root, QStringLiteral("First Light"), {"First Light.pdf"});
            writeChartPDF(QDir(folder).filePath("First Light.pdf"), QStringLiteral("First Light"), false);
            // The chart is written after launch and the store reloads, so it arrives as a new
            // first chart.
            store->reload();
        }
        const QString step = parser.value("wizard");
        // Without --wizard the remaining steps are skipped.
        if (step.isEmpty())
            return;
        QObject *view = window->findChild<QObject *>(QStringLiteral("contentView"));
        QMetaObject::invokeMethod(view->property("model").value<QObject *>(), "importAudio");
        // Audio is accepted on every step but "audio", and on that step only with --audio, so the
        // plain audio step shows an empty draft.
        if (parser.isSet("audio") || step != "audio")
            store->acceptAudio(QUrl::fromLocalFile(audio));
        QObject *sheet = window->findChild<QObject *>(QStringLiteral("importWizardSheet"));
        auto *wizard = sheet->property("wizard").value<QObject *>();
        // Advances once for "kind" and twice for "upload"; --uploading or --failed then adds one
        // more advance to start the job.
        if (step != "audio")
            QMetaObject::invokeMethod(wizard, "advance");
        if (step == "upload")
            QMetaObject::invokeMethod(wizard, "advance");
        if (parser.isSet("uploading")) {
            // One report at 0.4 for step 2, and hold keeps the job there, so the upload stays at
            // 40 %.
            engine->reports = {{0.4, QStringLiteral("Uploading your audio"), 2}};
            engine->hold = true;
            QMetaObject::invokeMethod(wizard, "advance");
        } else if (parser.isSet("failed")) {
            // The error is set before the advance, so the job the advance starts fails.
            engine->error = std::make_exception_ptr(
                std::runtime_error("The analysis engine stopped before the chart was ready."));
            QMetaObject::invokeMethod(wizard, "advance");
        }
    });
    // The card appears once the library scan is done; it is held at the asked moment and the
    // picture is taken once its page is drawn.
    QTimer poll;
    // One tick every 100 ms; waited counts the ticks.
    poll.setInterval(100);
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        ++waited;
        // The carousel holds still while the picture is taken.
        if (QObject *homePage = visibleNamed(window, QStringLiteral("homePage")))
            homePage->setProperty("carouselInterval", 600000);
        // The first 12 ticks, about 1.2 s, only hold the carousel still.
        if (waited < 12)
            return;
        QObject *preview = visibleNamed(window, QStringLiteral("preview"));
        // The entry animation is stopped and the motion set to the asked moment. The tick returns
        // while the chart is still waiting, up to tick 50, about 5 s.
        if (parser.isSet("preview-at") && preview) {
            QObject *entry = preview->findChild<QObject *>(QStringLiteral("entry"));
            QMetaObject::invokeMethod(entry, "stop");
            preview->property("motion").value<QObject *>()->setProperty(
                "elapsed", parser.value("preview-at").toDouble());
            QObject *chart = preview->findChild<QObject *>(QStringLiteral("chart"));
            if (chart && chart->property("waiting").toBool() && waited < 50)
                return;
        } else if (parser.isSet("preview-at") && waited < 50) {
            return;
        }
        poll.stop();
        // Without --shot the window stays open to be looked at.
        if (!parser.isSet("shot"))
            return;
        // Waits 400 ms more so the last changes are drawn before the grab, then quits.
        QTimer::singleShot(400, window, [&] {
            window->grabWindow().save(parser.value("shot"));
            QCoreApplication::quit();
        });
    });
    poll.start();
    return app.exec();
}
