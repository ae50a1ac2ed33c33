#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace brisola {

// What the screens ask of the desktop: open an address in the user's browser or mail program, and
// show a file in the file manager, and
// ask for a folder. The composition root makes the system one; tests record calls.
class DesktopServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when no program could be started for the address.
    Q_INVOKABLE virtual bool openUrl(const QUrl &url) = 0;
    // Selects the item in the file manager, else opens the folder that holds it.
    Q_INVOKABLE virtual void revealItem(const QString &path) = 0;
    // Asks the user for a folder (new folders can be made there); `done` gets its path, or an empty
    // text when the user cancels. `done` runs on the main thread, possibly after this returns.
    virtual void chooseFolder(const QString &prompt, const QString &message,
                              std::function<void(const QString &)> done) = 0;
};

// The desktop's own services: QDesktopServices, and the file manager's D-Bus interface.
class SystemDesktopServices final : public DesktopServices {
    Q_OBJECT
public:
    using DesktopServices::DesktopServices;

    bool openUrl(const QUrl &url) override;
    void revealItem(const QString &path) override;
    // A window-modal folder dialog; needs a QApplication.
    void chooseFolder(const QString &prompt, const QString &message,
                      std::function<void(const QString &)> done) override;
};

} // namespace brisola
