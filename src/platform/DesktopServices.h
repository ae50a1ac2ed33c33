#pragma once

#include "core/DialogFolders.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

namespace brisola {

class FileDialogs;

// What the screens ask of the desktop: open an address in the user's browser or mail program,
// show a file in the file manager, and ask for a folder. The composition root makes the system
// one; tests record calls.
class DesktopServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopServices() override;

    // What became of a request, given once on the main thread: true when the desktop opened or
    // showed it, false when it said it could not. A request that failed to start answers before
    // the call returns; the opener's own verdict comes later.
    using Outcome = std::function<void(bool opened)>;

    // Opens the address in the program the desktop chooses for it. False when no program could
    // be started at all.
    virtual bool openUrl(const QUrl &url, Outcome outcome = {}) = 0;
    // Opens the address with `command`, a program and its leading arguments, instead: the address
    // is one argument more. Its exit is the verdict, as for the desktop's opener: a program still
    // running after openerSettle() is showing the page, so a later exit no longer counts.
    virtual bool openWith(const QStringList &command, const QUrl &url, Outcome outcome = {});
    // Selects the item in the file manager, else opens the folder that holds it.
    virtual void revealItem(const QString &path, Outcome outcome = {}) = 0;
    // Asks the user for a folder to put files of `kind` in, in the dialog every file choice uses;
    // `prompt` labels its confirm button. `done` gets the folder's path, or an empty text when the
    // user cancels; it runs on the main thread, possibly after this returns.
    virtual void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                              std::function<void(const QString &)> done) = 0;

    std::chrono::milliseconds openerSettle() const { return m_settle; }
    void setOpenerSettle(std::chrono::milliseconds settle) { m_settle = settle; }

    // What a screen says when the file manager could not show `path`: the sentence naming it, and
    // the folder that holds it, for finding it by hand.
    static QString revealFailureText(const QString &path);
    static QString revealFailureFolder(const QString &path);

private:
    std::chrono::milliseconds m_settle = std::chrono::seconds(10);
};

// The desktop's own services: its opener program (xdg-open), the file manager's D-Bus interface,
// and the application's file dialogs.
class SystemDesktopServices final : public DesktopServices {
    Q_OBJECT
public:
    // xdg-open, else GLib's "gio open"; empty when the desktop has neither.
    static QStringList systemOpener();

    // `dialogs` must outlive this. `opener` is the program and its leading arguments; the address
    // is added as one argument of its own. An opener still running after `settle` is showing
    // what it opened (some stay until that program closes), so its exit no longer counts.
    explicit SystemDesktopServices(FileDialogs &dialogs, QStringList opener = systemOpener(),
                                   std::chrono::milliseconds settle = std::chrono::seconds(10),
                                   QObject *parent = nullptr);

    bool openUrl(const QUrl &url, Outcome outcome = {}) override;
    void revealItem(const QString &path, Outcome outcome = {}) override;
    void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override;

private:
    FileDialogs &m_dialogs;
    QStringList m_opener;
};

} // namespace brisola
