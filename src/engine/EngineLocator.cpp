/*
 * Finds the engine's folders: its root, the models folder inside it, and a folder for its cache.
 * An engine installed beside the program wins when its start script is an executable file; its
 * cache goes under the generic cache location. Otherwise the per-user engine under the generic
 * data location is used, with its root doubling as the cache folder. An empty data location then
 * gives empty folders.
 */
#include "engine/EngineLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brisola::EngineLocator {

namespace {

const QString userRoot = QStringLiteral("Brisola/Engine/BrisolaEngine.bundle/Contents/Resources");

bool holdsEngine(const QString &root)
{
    // Only an executable regular file counts, so a script without execute permission is passed
    // over.
    const QFileInfo script(startScript(root));
    return script.isFile() && script.isExecutable();
}

} // namespace

QString installedEngineRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(userRoot);
}

Folders locate()
{
    // applicationDirPath needs an application object; without one, the program folder stays empty
    // and only the per-user engine is considered.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return locate(program, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                  QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

Folders locate(const QString &programFolder, const QString &dataFolder, const QString &cacheFolder)
{
    if (!programFolder.isEmpty() && !cacheFolder.isEmpty()) {
        // The engine that came with this program matches it, whatever an earlier run left in the
        // data folder.
        const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../") +
                                                  QStringLiteral(BRISOLA_INSTALL_LIBEXEC_SUBDIR "/engine"));
        if (holdsEngine(installed))
            return {installed, modelsFolder(installed),
                    QDir(cacheFolder).filePath(QStringLiteral("Brisola/Engine"))};
    }
    if (dataFolder.isEmpty())
        return {};
    return inRoot(QDir(dataFolder).filePath(userRoot));
}

Folders inRoot(const QString &root)
{
    return {root, modelsFolder(root), root};
}

QString startScript(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("scripts/BZRunServer.sh"));
}

QString modelsFolder(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("models"));
}

} // namespace brisola::EngineLocator
