/*
 * Builds and holds the application's long-lived objects. The constructor configures identity,
 * creates the update controller and, outside preview, starts its startup check. The library store
 * and the sign-in store are created on first access. Objects QML can reach are marked C++-owned so
 * the shell's unique_ptrs stay their only owners. finishLaunching repeats the identity setup once
 * the window exists.
 */
#include "app/AppShell.h"

#include "app/AppDelegate.h"
#include "app/AppImportServices.h"
#include "app/IdentityBootstrap.h"
#include "library/EngineClientService.h"
#include "platform/DesktopServices.h"
#include "platform/TerminationSignals.h"
#include "render/FontLoader.h"
#include "updates/ApplicationUpdates.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QWindow>

#include <algorithm>

namespace brisola {

AppShell::Parts AppShell::standardParts(std::function<std::shared_ptr<FilePanel>()> filePanel)
{
    Parts parts;
    parts.makeUpdateController = [](DesktopServices &desktop) {
        return makeApplicationUpdateController(desktop);
    };
    // The file panel function runs only when the store is first made; an empty one leaves the
    // default in options.
    parts.makeStore = [filePanel = std::move(filePanel)] {
        ProjectStore::Options options;
        options.importServices = AppImportServices::standard();
        if (filePanel)
            options.filePanel = filePanel();
        return std::make_unique<ProjectStore>(ProjectScanner{ProjectScanner::standardRoot()},
                                              std::make_unique<EngineClientService>(), std::move(options));
    };
    return parts;
}

bool AppShell::isUIPreview(const QStringList &arguments)
{
    // The program name counts too, and matching is by prefix, so "--ui-preview=x" also enables
    // preview.
    return std::any_of(arguments.begin(), arguments.end(), [](const QString &argument) {
        return argument.startsWith(QLatin1String("--ui-preview"));
    });
}

AppShell::AppShell(const QStringList &arguments, DesktopServices &desktop, Parts parts, QObject *parent)
    : QObject(parent), m_isUIPreview(isUIPreview(arguments)), m_desktop(desktop), m_parts(std::move(parts)),
      m_outputFactory(std::make_unique<AudioOutputFactory>(AudioOutputFactory::Kind::SoundCard))
{
    QQmlEngine::setObjectOwnership(m_outputFactory.get(), QQmlEngine::CppOwnership);
    configureIdentity();
    // Identity is configured before the update controller exists, and m_auth is still null here,
    // so no sign-in store is notified yet.
    m_updates = m_parts.makeUpdateController(m_desktop);
    QQmlEngine::setObjectOwnership(m_updates.get(), QQmlEngine::CppOwnership);
    connect(m_updates.get(), &UpdateController::gateStateChanged, this, &AppShell::showsRootViewChanged);
    connect(m_updates.get(), &UpdateController::canCheckForUpdatesChanged, this,
            &AppShell::canCheckForUpdatesChanged);
    // Preview runs never start the startup update check, and showsRootView is then true regardless
    // of the gate.
    if (!m_isUIPreview)
        m_updates->startStartupCheck();
    FontLoader::registerBrandFonts();
}

AppShell::~AppShell() = default;

void AppShell::configureIdentity()
{
    if (m_parts.locateIdentityFile)
        IdentityBootstrap::configureIfNeeded(m_identity, m_parts.locateIdentityFile);
    else
        IdentityBootstrap::configureIfNeeded(m_identity);
    // Only an already-created sign-in store hears of the change. A later one reads m_identity when
    // it is built.
    if (m_auth)
        m_auth->identityConfigurationChanged();
}

ProjectStore *AppShell::store()
{
    if (!m_store) {
        // The first access builds the store; every later call returns the same one.
        m_store = m_parts.makeStore();
        QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
    }
    return m_store.get();
}

AuthStore *AppShell::auth()
{
    if (!m_auth) {
        m_auth = std::make_unique<AuthStore>(m_identity, m_desktop);
        // A browser named for signing in (scripts/run names one where the desktop has none); its
        // words are split as a shell would, but no shell runs it.
        m_auth->setBrowserCommand(QProcess::splitCommand(qEnvironmentVariable("BRISOLA_SIGN_IN_BROWSER")));
        QQmlEngine::setObjectOwnership(m_auth.get(), QQmlEngine::CppOwnership);
    }
    return m_auth.get();
}

QObject *AppShell::desktop() const
{
    return &m_desktop;
}

void AppShell::reloadLibrary()
{
    store()->reload();
}

void AppShell::checkForUpdates()
{
    m_updates->checkForUpdates();
}

void AppShell::finishLaunching(QWindow *window)
{
    // Identity is configured a second time, now that the window exists, and any existing sign-in
    // store is told.
    configureIdentity();
    AppDelegate::applyApplicationIcon();
    AppDelegate::activate(window);
}

void AppShell::quitOnTerminationSignals(TerminationSignals &termination, QWindow *window)
{
    // The QPointer turns a destroyed window into a direct quit, so a signal after the window is
    // gone still ends the run.
    connect(&termination, &TerminationSignals::received, this, [window = QPointer<QWindow>(window)] {
        if (window)
            window->close();
        else
            QCoreApplication::quit();
    });
}

} // namespace brisola
