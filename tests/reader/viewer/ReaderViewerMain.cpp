// Shows the reader screen over a generated transcription and, with --shot, saves a picture of a
// scene and quits. Usage: reader_viewer [--scene S] [--shot out.png] [--width W] [--height H]
// Scenes: nopdf, dock (score, audio, chart, sections, dock open), noaudio (score and sections
// without audio), cursor (playing position on a beat, pointer over another), drag (a box mid-move
// with its anchor line), resized (a box grown from its corner), playing (playback running),
// locked (a score that needs a password). --pdf shows that file as the score; --scroll scrolls the
// page view down by that many pixels; --quit-after closes the window after that many milliseconds,
// as File > Quit does, printing the moment on stdout. A picture is taken once the page view has
// drawn what it shows.
#include "ReaderScreenFixture.h"
#include "TestHome.h"

#include "reader/ScorePageView.h"
#include "reader/ScorePlaybackModel.h"
#include "reader/ScoreReaderSession.h"

#ifdef READER_VIEWER_ENGINE_SCORE
#include "ChartScore.h"
#endif
#ifdef READER_VIEWER_FONTS
#include "render/FontLoader.h"
#endif

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)

using namespace brisola;

namespace {

QVariantMap section(const QString &title, int page, double x, double y, double w = 56, double h = 24)
{
    return {{"title", title}, {"page", QString::number(page)}, {"x", x}, {"y", y}, {"width", w},
            {"height", h}};
}

QPoint scenePoint(ScorePageView *view, int page, QPointF pagePoint)
{
    return view->mapToScene(view->toItem(page, pagePoint)).toPoint();
}

} // namespace

int main(int argc, char **argv)
{
    test::TestHome home;
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"scene", "What to show.", "name", "dock"},
                       {"shot", "Save a screenshot and quit.", "file"},
                       {"width", "Window width.", "px", "1440"},
                       {"height", "Window height.", "px", "900"},
                       {"pdf", "Show this PDF as the score.", "file"},
                       {"scroll", "Scroll the pages down by this much.", "px"},
                       {"quit-after", "Close the window after this long.", "ms"}});
    parser.process(app);
#ifdef READER_VIEWER_FONTS
    FontLoader::registerBrandFonts();
#endif
    const QString scene = parser.value("scene");

    test::ReaderScreenFixture fixture(home.path(), AudioOutputFactory::Kind::Silent);
#ifdef READER_VIEWER_ENGINE_SCORE
    fixture.setScoreWriter([](const QString &path, int bars) {
        engine::ChartScore score;
        score.title = "Harbour Lights";
        score.subtitle = "Reader fixture";
        score.bars.resize(static_cast<std::size_t>(bars));
        const char *chords[] = {"G", "Em", "C", "D"};
        for (int i = 0; i < bars; ++i)
            score.bars[static_cast<std::size_t>(i)].chords.push_back(
                {0, chords[i % 4], -1, chords[i % 4], -1});
        engine::writePdf(path.toStdString(), score);
        return true;
    });
#endif
    if (parser.isSet("pdf")) {
        const QString given = parser.value("pdf");
        fixture.setScoreWriter([given](const QString &path, int) { return QFile::copy(given, path); });
    }
    QVariantMap options{
        {"pdf", scene != "nopdf"}, {"locked", scene == "locked"}, {"bars", 48}, {"chart", true}};
    if (scene != "noaudio")
        options["audio"] = 96.0;
    if (scene != "nopdf")
        options["sections"] = QVariantList{section("INTRO", 0, 60, 730), section("VERSE", 0, 60, 510),
                                           section("CHORUS", 1, 60, 730, 80, 34.29)};
    const QString id = fixture.makeProject(options);
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(parser.value("width").toInt(), parser.value("height").toInt());
    QQmlComponent component(&engine, QUrl("qrc:/reader_viewer/ReaderViewer.qml"));
    QObject *rootObject = component.createWithInitialProperties(
        {{"fixture", QVariant::fromValue(&fixture)}, {"projectID", id}});
    auto *root = qobject_cast<QQuickItem *>(rootObject);
    if (!root) {
        qWarning() << component.errors();
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    QObject::connect(&window, &QQuickWindow::widthChanged, root, [&] { root->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, root, [&] { root->setSize(window.size()); });
    window.show();

    auto *reader = root->property("reader").value<QQuickItem *>();
    auto *view = reader->findChild<ScorePageView *>("pageView");
    auto *session = reader->findChild<ScoreReaderSession *>();

    QTimer::singleShot(600, &window, [&] {
        ScorePlaybackModel *playback = session ? session->playback() : nullptr;
        if (view && parser.isSet("scroll"))
            view->scrollBy(0, parser.value("scroll").toDouble());
        if (scene == "dock") {
            reader->setProperty("showingSections", true);
            if (playback && playback->beats().size() > 5)
                playback->seek(playback->beats()[5].time);
        } else if (scene == "playing" && playback) {
            playback->toggle();
        } else if (scene == "cursor" && playback && view) {
            playback->seek(playback->beats()[22].time);
            const auto &boxes = view->beatLocations();
            if (boxes.size() > 26)
                QTest::mouseMove(&window, scenePoint(view, boxes[26].pageIndex, boxes[26].bounds.center()));
        } else if (scene == "drag" && view) {
            QTest::mousePress(&window, Qt::LeftButton, {}, scenePoint(view, 0, {80, 520}));
            QTest::mouseMove(&window, scenePoint(view, 0, {200, 470}));
            QTest::mouseMove(&window, scenePoint(view, 0, {260, 455}));
        } else if (scene == "resized" && view) {
            QTest::mousePress(&window, Qt::LeftButton, {}, scenePoint(view, 0, {116, 534}));
            QTest::mouseMove(&window, scenePoint(view, 0, {200, 560}));
            QTest::mouseMove(&window, scenePoint(view, 0, {230, 580}));
            QTest::mouseRelease(&window, Qt::LeftButton, {}, scenePoint(view, 0, {230, 580}));
        }
    });
    QTimer shotCheck;
    if (parser.isSet("shot")) {
        const QString file = parser.value("shot");
        QObject::connect(&shotCheck, &QTimer::timeout, &window, [&window, &shotCheck, view, file] {
            if (view && (view->loading() || view->pendingRenders() > 0))
                return;
            shotCheck.stop();
            const bool saved = window.grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 2);
        });
        QTimer::singleShot(1800, &window, [&shotCheck] { shotCheck.start(50); });
    }
    if (parser.isSet("quit-after"))
        QTimer::singleShot(parser.value("quit-after").toInt(), &window, [&window] {
            std::printf("quit %lld\n",
                        static_cast<long long>(QDeadlineTimer::current().deadlineNSecs() / 1'000'000));
            std::fflush(stdout);
            window.close();
        });
    const int code = app.exec();
    // The screen ends before the application, as the application's engine ends its window.
    delete rootObject;
    return code;
}
