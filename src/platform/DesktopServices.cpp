#include "platform/DesktopServices.h"

#include "platform/FileDialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace brisola {

namespace {

QCoro::Task<> answerFolder(FileDialogs &dialogs, FileDialogs::Request request,
                           std::function<void(const QString &)> done)
{
    const std::optional<QUrl> chosen = co_await dialogs.run(std::move(request));
    done(chosen ? chosen->toLocalFile() : QString());
}

} // namespace

SystemDesktopServices::SystemDesktopServices(FileDialogs &dialogs, QObject *parent)
    : DesktopServices(parent), m_dialogs(dialogs)
{}

bool SystemDesktopServices::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::revealItem(const QString &path)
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
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void SystemDesktopServices::chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                                         std::function<void(const QString &)> done)
{
    FileDialogs::Request request;
    request.kind = kind;
    request.mode = FileDialogs::Mode::Folder;
    request.title = message;
    request.acceptLabel = prompt;
    answerFolder(m_dialogs, std::move(request), std::move(done));
}

} // namespace brisola
