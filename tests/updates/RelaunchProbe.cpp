// Plays the application in the end-to-end update test: runs the application's update controller
// and, once the gate settles, writes "ready <version> <arguments>" or "failed <message>" to the
// report file, then a line "descriptors: …" naming those above standard error it was started with
// ("none"), and exits. With --hold-descriptors it holds a socket pair and a memory file without
// close-on-exec meanwhile, as the application does. Usage: updates_relaunch_probe --report <file>
// [--hold-descriptors]
#include "HeldDescriptors.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "updates/ApplicationUpdates.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> startedWith = descriptorsAboveStandardError();
    QStringList descriptors;
    for (const std::string &descriptor : startedWith)
        descriptors << QString::fromStdString(descriptor);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brisola"));
    QCoreApplication::setApplicationName(QStringLiteral("RelaunchProbe"));
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--report"));
    if (at < 0 || at + 1 >= arguments.size())
        return 2;
    const QString reportPath = arguments.at(at + 1);
    std::optional<brisola::test::HeldDescriptors> held;
    if (arguments.contains(QStringLiteral("--hold-descriptors")))
        held.emplace();

    brisola::DialogFolders folders;
    brisola::FileDialogs dialogs(folders); // never shown: the probe asks for no file
    brisola::SystemDesktopServices desktop(dialogs);
    auto controller = brisola::makeApplicationUpdateController(desktop);
    auto report = [&](const QString &text) {
        QSaveFile file(reportPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.write("\ndescriptors: " + (descriptors.isEmpty()
                                                ? QByteArray("none")
                                                : descriptors.join(QStringLiteral(", ")).toUtf8()));
            file.commit();
        }
    };
    auto follow = [&] {
        using Kind = brisola::UpdateController::GateKind;
        switch (controller->gateKind()) {
        case Kind::UpdateRequired:
            controller->checkForUpdates();
            break;
        case Kind::Ready: {
            QFile version(QCoreApplication::applicationDirPath() + QStringLiteral("/../brisola.version"));
            version.open(QIODevice::ReadOnly);
            report(QStringLiteral("ready ") + QString::fromUtf8(version.readAll()).trimmed() +
                   QLatin1Char(' ') + arguments.mid(1).join(QLatin1Char(' ')));
            QCoreApplication::exit(0);
            break;
        }
        case Kind::Failed:
            report(QStringLiteral("failed ") + controller->gateMessage());
            QCoreApplication::exit(1);
            break;
        default:
            break;
        }
    };
    QObject::connect(controller.get(), &brisola::UpdateController::gateStateChanged, &app, follow,
                     Qt::QueuedConnection);
    if (controller->gateKind() == brisola::UpdateController::GateKind::Failed)
        QTimer::singleShot(0, &app, follow);
    controller->startStartupCheck();
    // Never outlive a test that went wrong.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
