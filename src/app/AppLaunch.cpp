#include "app/AppLaunch.h"

#include "app/AppShell.h"
#include "app/WebEngineStartup.h"
#include "app/WebEngineWarmUp.h"
#include "editor/DesktopFilePanel.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/TerminationSignals.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>

#include <unistd.h>

namespace brisola {

void AppLaunch::beforeApplication()
{
    // The web engine reads its flags once, when it starts.
    const QString rootNote = WebEngineStartup::prepare(geteuid() == 0);
    if (!rootNote.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(rootNote));
    // The chart page needs its scheme and the web engine set up before the application object.
    registerChartPageScheme();
    QtWebEngineQuick::initialize();
}

QPalette AppLaunch::lightPalette()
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

namespace {

// The names the settings and the desktop know the application by, its locale, style and look: set
// before anything reads them.
struct NamedApplication {
    NamedApplication()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Brisola"));
        QCoreApplication::setApplicationName(QStringLiteral("Brisola"));
        QGuiApplication::setDesktopFileName(QStringLiteral(BRISOLA_DESKTOP_ID));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QGuiApplication::setPalette(AppLaunch::lightPalette());
    }
};

} // namespace

// In the order they are made; they go in the opposite one, the root view first.
struct LaunchedApp::Parts {
    // From here on a termination signal is kept until the window can take it, once the loop runs.
    TerminationSignals terminationSignals;
    NamedApplication named;
    // Every file dialog of the run, made with the engine once it exists.
    DialogFolders dialogFolders;
    FileDialogs dialogs{dialogFolders};
    SystemDesktopServices desktop{dialogs};
    std::shared_ptr<DesktopFilePanel> filePanel = std::make_shared<DesktopFilePanel>(dialogs);
    AppShell shell{QCoreApplication::arguments(), desktop,
                   AppShell::standardParts([panel = filePanel] { return panel; })};
    // Starts the chart pages' web engine once the workspace has drawn, before any chart is opened.
    WebEngineWarmUp webEngineWarmUp;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
};

LaunchedApp::LaunchedApp() : m_parts(std::make_unique<Parts>())
{
    Parts &p = *m_parts;
    QQmlEngine::setObjectOwnership(&p.webEngineWarmUp, QQmlEngine::CppOwnership);
    p.shell.setWebEngineWarmUp(&p.webEngineWarmUp);

    p.dialogs.setEngine(&p.engine);
    QObject::connect(
        &p.engine, &QQmlApplicationEngine::objectCreationFailed, qApp, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    p.engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&p.shell)}});
    p.engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
    if (p.engine.rootObjects().isEmpty())
        return;
    p.window = qobject_cast<QQuickWindow *>(p.engine.rootObjects().constFirst());
    p.shell.quitOnTerminationSignals(p.terminationSignals, p.window);
    QTimer::singleShot(0, &p.shell, [&p] { p.shell.finishLaunching(p.window); });
}

LaunchedApp::~LaunchedApp() = default;

QQuickWindow *LaunchedApp::window() const
{
    return m_parts->window;
}

} // namespace brisola
