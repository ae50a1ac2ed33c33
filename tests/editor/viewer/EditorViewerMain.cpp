// Opens the chart editor over a generated transcription, as the workspace shows it, for looking
// at it under Xvfb. Usage: editor_viewer [--shot out.png] [--width W] [--height H]
//   [--scenario dock|confirm|analyzing|transpose|notes|edit|playing|more|restructure] [--no-chart] [--broken]
//   [--no-audio] [--pdf out.pdf] [--transpose N] [--sections] [--sidebar] [--save-failure]
#include "EditorFixture.h"

#include "editor/ChartEditorSession.h"

#include "render/FontLoader.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>

// Opens the viewer QML over a fixture transcription in a temporary folder, with a silent audio
// output, then drives the editor from timers tied to the window. At 1.2 s the transpose, sections
// and save-failure options act on the editor model, which is found through the window's
// ChartEditorSession. At 3 s the PDF option saves and polls for the file, and at 5 s the
// screenshot option grabs the window. Exit codes: 1 if the QML does not load, 0 once a PDF or
// screenshot is saved, 2 if the screenshot cannot be written, 3 if there is no editor for the PDF,
// and 4 if the PDF save reports an error.
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

using namespace brisola;

int main(int argc, char **argv)
{
    // Both run before the QGuiApplication is made, because QtWebEngineQuick::initialize must come
    // before the application object exists.
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    // Options without a value name are flags read with isSet; width, height and transpose default
    // to 1440, 900 and 0, so the toInt calls below always get a number.
    parser.addOptions({
        {QStringLiteral("shot"), QStringLiteral("Save a screenshot and quit."), QStringLiteral("file")},
        {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
         QStringLiteral("1440")},
        {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
         QStringLiteral("900")},
        {QStringLiteral("scenario"), QStringLiteral("What to open."), QStringLiteral("name")},
        {QStringLiteral("no-chart"), QStringLiteral("A transcription without chart sources.")},
        {QStringLiteral("broken"), QStringLiteral("An unreadable chart file.")},
        {QStringLiteral("no-audio"), QStringLiteral("A transcription without audio.")},
        {QStringLiteral("sections"), QStringLiteral("Mark a few sections.")},
        {QStringLiteral("transpose"), QStringLiteral("Transpose first."), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("pdf"), QStringLiteral("Save PDF… to this file and quit."), QStringLiteral("file")},
        {QStringLiteral("save-failure"), QStringLiteral("Make the autosave fail and leave.")},
        {QStringLiteral("sidebar"), QStringLiteral("Leave room for the workspace's sidebar (76 px).")},
    });
    parser.process(app);
    FontLoader::registerBrandFonts();

    QTemporaryDir root;
    // The silent output means playing the song under Xvfb sounds nowhere.
    test::EditorFixture fixture(root.path(), AudioOutputFactory::Kind::Silent);
    QVariantMap options;
    // The no-chart and no-audio flags are inverted into the fixture's chart and audio options.
    options.insert(QStringLiteral("chart"), !parser.isSet(QStringLiteral("no-chart")));
    options.insert(QStringLiteral("broken"), parser.isSet(QStringLiteral("broken")));
    options.insert(QStringLiteral("audio"), !parser.isSet(QStringLiteral("no-audio")));
    const QString id = fixture.transcription(options);
    fixture.scriptAnalysis({}, true, QStringLiteral("Listening to the song…"));

    QQmlApplicationEngine engine;
    // The chart web view's module lies at the resource root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The QML root reads these as initial properties; sidebarWidth is 76 with --sidebar and 0
    // without it.
    engine.setInitialProperties(
        {{QStringLiteral("fixture"), QVariant::fromValue<QObject *>(&fixture)},
         {QStringLiteral("projectID"), id},
         {QStringLiteral("scenario"), parser.value(QStringLiteral("scenario"))},
         {QStringLiteral("sidebarWidth"), parser.isSet(QStringLiteral("sidebar")) ? 76 : 0},
         {QStringLiteral("width"), parser.value(QStringLiteral("width")).toInt()},
         {QStringLiteral("height"), parser.value(QStringLiteral("height")).toInt()}});
    engine.load(QUrl(QStringLiteral("qrc:/viewer/EditorViewer.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // Every timer below uses this window as its context, so none of them fires once the window is
    // gone.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // The session is searched for afresh on each call, because it exists only after the QML has
    // built it; the lambda gives null when there is none.
    auto model = [window]() -> ChartEditorViewModel * {
        auto *session = window->findChild<ChartEditorSession *>();
        return session ? session->model() : nullptr;
    };

    // If no editor model exists 1.2 s after start, none of the transpose, sections or save-failure
    // options takes effect.
    QTimer::singleShot(1200, window, [&] {
        ChartEditorViewModel *editor = model();
        if (!editor)
            return;
        // A value of 0, the default, leaves the key as it is.
        if (const int n = parser.value(QStringLiteral("transpose")).toInt())
            editor->transposeTo(n);
        if (parser.isSet(QStringLiteral("sections"))) {
            // The next analysis is scripted to answer with these four sections, and
            // analyzeSections then asks for it.
            fixture.scriptAnalysis({QVariantMap{{"start", 0.0}, {"title", "Intro"}},
                                    QVariantMap{{"start", 16.0}, {"title", "Verse"}},
                                    QVariantMap{{"start", 32.0}, {"title", "Chorus"}},
                                    QVariantMap{{"start", 48.0}, {"title", "Bridge"}}},
                                   false, QString());
            editor->analyzeSections();
        }
        if (parser.isSet(QStringLiteral("save-failure"))) {
            // The chart's folder is taken away, so the pending write has nowhere to go.
            editor->setMeasuresPerRow(3);
            QDir(QFileInfo(ChartDocumentStore::documentURL(editor->project()).toLocalFile()).absolutePath())
                .removeRecursively();
            // A plain file at the folder's path keeps the folder from being made again, so the
            // write still fails.
            QFile blocker(
                QFileInfo(ChartDocumentStore::documentURL(editor->project()).toLocalFile()).absolutePath());
            if (blocker.open(QIODevice::WriteOnly))
                blocker.write("x");
            // Leaves as the title bar's back button does: the screen holds on and says why.
            if (QObject *session = window->findChild<ChartEditorSession *>(); session && session->parent())
                QMetaObject::invokeMethod(session->parent(), "goBack");
        }
    });
    if (parser.isSet(QStringLiteral("pdf"))) {
        const QString target = QFileInfo(parser.value(QStringLiteral("pdf"))).absoluteFilePath();
        // The fixture answers the save panel with the absolute target path, so savePDF writes
        // there.
        fixture.answerSavePanel(target);
        QTimer::singleShot(3000, window, [&, target] {
            ChartEditorViewModel *editor = model();
            if (!editor) {
                QCoreApplication::exit(3);
                return;
            }
            // A file left from an earlier run is removed first, so the file's existence below
            // proves that this save happened.
            QFile::remove(target);
            editor->savePDF();
            // Polls every 100 ms until the file appears (exit 0) or the editor reports an error
            // (exit 4); until one of these happens the program keeps running.
            auto *poll = new QTimer(window);
            QObject::connect(poll, &QTimer::timeout, window, [editor, target] {
                if (QFile::exists(target)) {
                    std::printf("saved %s\n", qPrintable(target));
                    QCoreApplication::exit(0);
                } else if (!editor->errorMessage().isEmpty()) {
                    std::printf("failed: %s\n", qPrintable(editor->errorMessage()));
                    QCoreApplication::exit(4);
                }
            });
            poll->start(100);
        });
    }
    if (parser.isSet(QStringLiteral("shot"))) {
        const QString file = parser.value(QStringLiteral("shot"));
        // At 5 s after start the window is grabbed and saved; the exit code is 2 if the image
        // cannot be written.
        QTimer::singleShot(5000, window, [window, file] {
            const bool saved = window->grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }
    return app.exec();
}
