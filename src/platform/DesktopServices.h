#pragma once

#include "core/DialogFolders.h"

#include <QObject>
#include <QString>
#include <QUrl>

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

    // False when no program could be started for the address.
    Q_INVOKABLE virtual bool openUrl(const QUrl &url) = 0;
    // Selects the item in the file manager, else opens the folder that holds it; false when
    // neither could be done.
    Q_INVOKABLE virtual bool revealItem(const QString &path) = 0;
    // Asks the user for a folder to put files of `kind` in, in the dialog every file choice uses;
    // `prompt` labels its confirm button. `done` gets the folder's path, or an empty text when the
    // user cancels; it runs on the main thread, possibly after this returns.
    virtual void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                              std::function<void(const QString &)> done) = 0;
};

// The desktop's own services: QDesktopServices, the file manager's D-Bus interface, and the
// application's file dialogs.
class SystemDesktopServices final : public DesktopServices {
    Q_OBJECT
public:
    // `dialogs` must outlive this.
    explicit SystemDesktopServices(FileDialogs &dialogs, QObject *parent = nullptr);

    bool openUrl(const QUrl &url) override;
    bool revealItem(const QString &path) override;
    void chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override;

private:
    FileDialogs &m_dialogs;
};

} // namespace brisola
