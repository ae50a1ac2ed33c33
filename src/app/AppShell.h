#pragma once

#include "account/AuthStore.h"
#include "account/IdentityConfig.h"
#include "app/WebEngineWarmUp.h"
#include "library/ProjectStore.h"
#include "playback/AudioOutputFactory.h"
#include "updates/UpdateController.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QWindow;

namespace brisola {

class DesktopServices;
class TerminationSignals;

// The composition root: the preview flag, the identity configuration, the three long-lived stores
// (the library and sign-in stores made on first use, the update controller at once) and the
// window's two commands. QML gets the one instance as the window's `shell`.
class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates its shell.")
    Q_PROPERTY(bool isUIPreview READ isUIPreview CONSTANT)
    Q_PROPERTY(brisola::ProjectStore *store READ store CONSTANT)
    Q_PROPERTY(brisola::AuthStore *auth READ auth CONSTANT)
    Q_PROPERTY(brisola::UpdateController *updates READ updates CONSTANT)
    // The DesktopServices the screens open, reveal and choose folders through.
    Q_PROPERTY(QObject *desktop READ desktop CONSTANT)
    // The one AudioOutputFactory of the run: the sound card.
    Q_PROPERTY(QObject *audioOutputFactory READ audioOutputFactory CONSTANT)
    // The window shows the root view (else the update gate).
    Q_PROPERTY(bool showsRootView READ showsRootView NOTIFY showsRootViewChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    // Armed by the workspace once it shows; none where the web engine is not set up (tests).
    Q_PROPERTY(QObject *webEngineWarmUp READ webEngineWarmUp CONSTANT)

public:
    struct Parts {
        std::function<std::unique_ptr<UpdateController>(DesktopServices &)> makeUpdateController;
        std::function<std::unique_ptr<ProjectStore>()> makeStore;
        std::function<QString()> locateIdentityFile; // empty: IdentityConfig::locateFile
    };

    // The application's parts: the real updater, the library in the user's data folder with the
    // file panel `filePanel` gives when the library is first used.
    static Parts standardParts(std::function<std::shared_ptr<FilePanel>()> filePanel = {});

    // Runs the start-up sequence. `desktop` must outlive the shell.
    AppShell(const QStringList &arguments, DesktopServices &desktop, Parts parts, QObject *parent = nullptr);
    ~AppShell() override;

    // Preview mode: some argument, the program's own name included, begins with "--ui-preview".
    static bool isUIPreview(const QStringList &arguments);

    bool isUIPreview() const { return m_isUIPreview; }
    ProjectStore *store();
    AuthStore *auth();
    UpdateController *updates() const { return m_updates.get(); }
    IdentityConfig &identity() { return m_identity; }
    bool showsRootView() const { return m_isUIPreview || m_updates->isReady(); }
    bool canCheckForUpdates() const { return m_updates->canCheckForUpdates(); }

    QObject *desktop() const;
    QObject *webEngineWarmUp() const { return m_webEngineWarmUp; }
    // Before the window is made: the application's, after the web engine was initialised.
    void setWebEngineWarmUp(WebEngineWarmUp *warmUp) { m_webEngineWarmUp = warmUp; }
    AudioOutputFactory *audioOutputFactory() const { return m_outputFactory.get(); }

    // The window's commands: "Reload library" and "Check for updates…".
    Q_INVOKABLE void reloadLibrary();
    Q_INVOKABLE void checkForUpdates();

    // What follows once the window exists: the identity bootstrap again, the icon, activation.
    void finishLaunching(QWindow *window);

    // A logout's SIGTERM, Ctrl+C in a terminal (SIGINT) and a closed terminal (SIGHUP) end the run
    // as File ▸ Quit does: the window closes, so pending saves are written on the way out and what
    // the run started ends with the objects that own it. A repeated signal finds it closed.
    void quitOnTerminationSignals(TerminationSignals &termination, QWindow *window);

signals:
    void showsRootViewChanged();
    void canCheckForUpdatesChanged();

private:
    void configureIdentity();

    bool m_isUIPreview;
    DesktopServices &m_desktop;
    Parts m_parts;
    IdentityConfig m_identity;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<AudioOutputFactory> m_outputFactory;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<AuthStore> m_auth;
    WebEngineWarmUp *m_webEngineWarmUp = nullptr;
};

} // namespace brisola
