/*
 * Carries out desktop requests in three ways. Addresses open through an external opener program;
 * items are shown through the freedesktop file-manager D-Bus interface, falling back to opening
 * their folder; folders are chosen through the FileDialogs coroutine. In openWith, each opener is
 * a QProcess parented to the service, and a shared verdict makes sure the caller's Outcome runs at
 * most once. That verdict comes from whichever happens first: the opener's exit, its failure to
 * start, or the settle timer. Openers still running when the service is destroyed are killed
 * there.
 */
#include "platform/DesktopServices.h"

#include "platform/ChildProcess.h"
#include "platform/FileDialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace brisola {

namespace {

Q_LOGGING_CATEGORY(desktopLog, "com.brisola.mac.Desktop")

QCoro::Task<> answerFolder(FileDialogs &dialogs, FileDialogs::Request request,
                           std::function<void(const QString &)> done)
{
    // `done` gets the chosen folder's local path, or an empty text whenever run yields nothing
    // (cancel, no engine, a non-local choice).
    const std::optional<QUrl> chosen = co_await dialogs.run(std::move(request));
    done(chosen ? chosen->toLocalFile() : QString());
}

} // namespace

DesktopServices::~DesktopServices()
{
    // Openers that stay as long as the program they started are ended with the application; that
    // program, their own child, keeps running.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        // Disconnecting first keeps the finished and errorOccurred handlers from answering or
        // scheduling deletion while the service is being destroyed.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

QString DesktopServices::revealFailureText(const QString &path)
{
    // cleanPath drops a trailing slash, so "/home/u/Music/" becomes "/home/u/Music" and the
    // sentence names "Music" rather than an empty name.
    return QStringLiteral("No file manager could be opened to show \u201c%1\u201d.")
        .arg(QFileInfo(QDir::cleanPath(path)).fileName());
}

QString DesktopServices::revealFailureFolder(const QString &path)
{
    // The cleaned path's absolutePath is the folder holding it: "/home/u/Music/" gives "/home/u".
    return QDir::toNativeSeparators(QFileInfo(QDir::cleanPath(path)).absolutePath());
}

bool DesktopServices::openWith(const QStringList &command, const QUrl &url, Outcome outcome)
{
    // The first verdict wins: the opener's exit, its failure to start, or the settle time.
    struct Verdict {
        Outcome outcome;
        bool given = false;
    };
    // One Verdict is shared by the timer, finished and errorOccurred handlers; the first answer
    // sets `given`, empties `outcome`, and turns every later call into a no-op.
    auto verdict = std::make_shared<Verdict>(Verdict{std::move(outcome)});
    const auto answer = [verdict](bool opened) {
        if (std::exchange(verdict->given, true))
            return;
        if (Outcome told = std::exchange(verdict->outcome, {}))
            told(opened);
    };
    if (!url.isValid() || command.isEmpty()) {
        // A bad address or empty command is answered synchronously, before any process exists.
        answer(false);
        return false;
    }
    // The address is one argument of its own, fully encoded: nothing in it reaches a shell or
    // reads as an option.
    auto *process = new QProcess(this);
    process->setProgram(command.constFirst());
    process->setArguments(command.mid(1) << QString::fromLatin1(url.toEncoded()));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // A browser it starts may outlive the application: it keeps nothing of the application's.
    ChildProcess::prepare(*process);
    const QString shown = url.toDisplayString();
    connect(process, &QProcess::finished, process,
            [process, answer, verdict, shown](int code, QProcess::ExitStatus status) {
                // Each opener that exits is deleted, whether or not its exit still counts.
                process->deleteLater();
                // Past the settle time the exit is the opened program's, not a verdict.
                if (verdict->given)
                    return;
                const bool opened = status == QProcess::NormalExit && code == 0;
                if (!opened)
                    qCWarning(desktopLog).noquote()
                        << process->program() << "could not open" << shown
                        << (status == QProcess::CrashExit ? QStringLiteral("(it crashed)")
                                                          : QStringLiteral("(exit status %1)").arg(code));
                answer(opened);
            });
    // Only a failed start answers here; a crash or exit code arrives through finished instead.
    connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(desktopLog).noquote()
            << process->program() << "could not be started:" << process->errorString();
        answer(false);
        process->deleteLater();
    });
    // Parented to the process, so the timer dies with it. With the default 10 s, an opener still
    // running after 10 s counts as opened.
    QTimer::singleShot(m_settle, process, [answer] { answer(true); });
    // waitForStarted blocks only until the exec is reported; on failure errorOccurred has already
    // answered false.
    process->start();
    // Only the exec's own report is awaited here, never the opener's work.
    return process->waitForStarted();
}

QStringList SystemDesktopServices::systemOpener()
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // xdg-open wins over gio; an empty list makes openUrl answer false.
    if (!xdgOpen.isEmpty())
        return {xdgOpen};
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty())
        return {gio, QStringLiteral("open")};
    return {};
}

SystemDesktopServices::SystemDesktopServices(FileDialogs &dialogs, QStringList opener,
                                             std::chrono::milliseconds settle, QObject *parent)
    : DesktopServices(parent), m_dialogs(dialogs), m_opener(std::move(opener))
{
    setOpenerSettle(settle);
}

bool SystemDesktopServices::openUrl(const QUrl &url, Outcome outcome)
{
    // No opener or an invalid address: the outcome is answered false before returning.
    if (!url.isValid() || m_opener.isEmpty()) {
        qCWarning(desktopLog).noquote()
            << "No program opens" << url.toDisplayString() << "on this desktop (xdg-open is missing).";
        if (outcome)
            outcome(false);
        return false;
    }
    return openWith(m_opener, url, std::move(outcome));
}

void SystemDesktopServices::revealItem(const QString &path, Outcome outcome)
{
    const QFileInfo info(path);
    const QUrl itemUrl = QUrl::fromLocalFile(info.absoluteFilePath());
    // The freedesktop file-manager interface selects the item; not every desktop offers it.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of item URIs and a startup id, left empty here.
    call << QStringList{itemUrl.toString()} << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the folder is opened directly.
    if (!bus.isConnected()) {
        openUrl(QUrl::fromLocalFile(info.absolutePath()), std::move(outcome));
        return;
    }
    // The call times out after 3000 ms; the watcher is parented to the service.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, folder = info.absolutePath(), outcome = std::move(outcome)]() mutable {
                watcher->deleteLater();
                if (!watcher->isError()) {
                    if (outcome)
                        outcome(true);
                    return;
                }
                // Any D-Bus error, including a timeout or a missing file manager, falls back to
                // opening the folder; the outcome moves along, so it still runs once.
                openUrl(QUrl::fromLocalFile(folder), std::move(outcome));
            });
}

void SystemDesktopServices::chooseFolder(FileKind kind, const QString &prompt, const QString &message,
                                         std::function<void(const QString &)> done)
{
    FileDialogs::Request request;
    request.kind = kind;
    request.mode = FileDialogs::Mode::Folder;
    // `message` becomes the dialog's title and `prompt` its confirm label.
    request.title = message;
    request.acceptLabel = prompt;
    answerFolder(m_dialogs, std::move(request), std::move(done));
}

} // namespace brisola
