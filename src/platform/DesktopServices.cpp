#include "platform/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace brisola {

bool SystemDesktopServices::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void SystemDesktopServices::revealItem(const QString &path)
{
    const QFileInfo info(path);
    const QUrl itemUrl = QUrl::fromLocalFile(info.absoluteFilePath());
    // The freedesktop file-manager interface selects the item; not every desktop offers it.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{itemUrl.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void SystemDesktopServices::chooseFolder(const QString &prompt, const QString &message,
                                         std::function<void(const QString &)> done)
{
    auto *dialog = new QFileDialog(nullptr, message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Exactly one answer, whether the user picks a folder, cancels or closes the window.
    auto answered = std::make_shared<bool>(false);
    auto answer = [done = std::move(done), answered](const QString &path) {
        if (*answered)
            return;
        *answered = true;
        done(path);
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, answer);
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer(QString()); });
    QObject::connect(dialog, &QObject::destroyed, dialog, [answer] { answer(QString()); });
    dialog->open();
}

} // namespace brisola
