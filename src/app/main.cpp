#include "app/AppShell.h"
#include "app/WebEngineStartup.h"
#include "app/WebEngineWarmUp.h"
#include "editor/DesktopFilePanel.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/TerminationSignals.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_Render_WebPlugin)

namespace {

// The one look of the application, whatever the desktop's theme.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(7, 19, 36));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(244, 251, 252));
    palette.setColor(QPalette::Text, QColor(7, 19, 36));
    palette.setColor(QPalette::Button, QColor(244, 251, 252));
    palette.setColor(QPalette::ButtonText, QColor(7, 19, 36));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, QColor(7, 19, 36));
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 110));
    palette.setColor(QPalette::Highlight, QColor(1, 234, 252));
    palette.setColor(QPalette::HighlightedText, QColor(7, 19, 36));
    return palette;
}

} // namespace

int main(int argc, char *argv[])
{
    // The web engine reads its flags once, when it starts; as root it cannot start without this.
    const QString rootNote = brisola::WebEngineStartup::prepare(geteuid() == 0);
    if (!rootNote.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(rootNote));
    // The chart page needs its scheme and the web engine set up before the application object.
    brisola::registerChartPageScheme();
    QtWebEngineQuick::initialize();

    QApplication app(argc, argv);
    // From here on a termination signal is kept until the window can take it, once the loop runs.
    brisola::TerminationSignals terminationSignals;
    QCoreApplication::setOrganizationName(QStringLiteral("Brisola"));
    QCoreApplication::setApplicationName(QStringLiteral("Brisola"));
    QGuiApplication::setDesktopFileName(QStringLiteral(BRISOLA_DESKTOP_ID));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication::setPalette(lightPalette());

    // Every file dialog of the run, made with the engine once it exists.
    brisola::DialogFolders dialogFolders;
    brisola::FileDialogs dialogs(dialogFolders);
    brisola::SystemDesktopServices desktop(dialogs);
    auto filePanel = std::make_shared<brisola::DesktopFilePanel>(dialogs);
    brisola::AppShell shell(QCoreApplication::arguments(), desktop,
                            brisola::AppShell::standardParts([filePanel] { return filePanel; }));

    // Starts the chart pages' web engine once the workspace has drawn, before any chart is opened.
    brisola::WebEngineWarmUp webEngineWarmUp;
    QQmlEngine::setObjectOwnership(&webEngineWarmUp, QQmlEngine::CppOwnership);
    shell.setWebEngineWarmUp(&webEngineWarmUp);

    QQmlApplicationEngine engine;
    dialogs.setEngine(&engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    shell.quitOnTerminationSignals(terminationSignals, window);
    QTimer::singleShot(0, &shell, [&shell, window] { shell.finishLaunching(window); });
    return app.exec();
}
