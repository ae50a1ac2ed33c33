/*
 * Builds the application's update controller. It loads the update configuration and download page
 * once, then gives the controller a factory. The factory makes a NoFeedUpdater when no release
 * feed is named, and otherwise a LinuxUpdater set up for the running installation, version and
 * command line.
 */
#include "updates/ApplicationUpdates.h"

#include "core/ResourceLocator.h"
#include "updates/AppRelease.h"
#include "updates/LinuxUpdater.h"
#include "updates/NoFeedUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace brisola {

namespace {

// The folder replaced by an update: <prefix> for <prefix>/bin/brisola, else the program's folder.
UpdateInstallation runningInstallation()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QDir folder = program.absoluteDir();
    // E.g. /usr/local/bin/brisola gives folder /usr/local and program bin/brisola, while
    // /opt/brisola/brisola gives /opt/brisola and brisola.
    if (folder.dirName() == QLatin1String("bin"))
        return UpdateInstallation(QFileInfo(folder.absolutePath()).absolutePath(),
                                  QStringLiteral("bin/") + program.fileName());
    return UpdateInstallation(folder.absolutePath(), program.fileName());
}

} // namespace

std::unique_ptr<UpdateController> makeApplicationUpdateController(DesktopServices &desktop, QObject *parent)
{
    QSettings settings;
    const UpdateConfiguration configuration = UpdateConfiguration::load(
        ResourceLocator::standard(), settings, QProcessEnvironment::systemEnvironment());
    const QUrl downloadPage = AppRelease::downloadURL(settings, configuration.downloadPage);

    auto makeUpdater = [configuration](UpdaterUserDriver &driver,
                                       UpdaterDelegate &delegate) -> std::unique_ptr<Updater> {
        // Without a feed there is no updater of our own; a named feed keeps the mandatory gate,
        // whatever is wrong with it.
        if (!configuration.namesReleaseFeed())
            return std::make_unique<NoFeedUpdater>(delegate);
        LinuxUpdater::Options options;
        options.configuration = configuration;
        options.installation = runningInstallation();
        const QString installed = options.installation.installedVersion();
        // The compiled-in BRISOLA_VERSION is used only when installedVersion() returns empty.
        options.runningVersion = installed.isEmpty() ? QStringLiteral(BRISOLA_VERSION) : installed;
        // Drops the program path and keeps the remaining arguments to pass on at relaunch.
        options.arguments = QCoreApplication::arguments().mid(1);
        auto *settings = new QSettings;
        options.settings = settings;
        auto updater = std::make_unique<LinuxUpdater>(driver, delegate, std::move(options));
        // The updater owns the settings object through the parent link, so the object lives
        // exactly as long as the updater that reads it.
        settings->setParent(updater.get());
        return updater;
    };
    return std::make_unique<UpdateController>(makeUpdater, desktop, downloadPage, parent);
}

} // namespace brisola
