#include "engine/EngineLocator.h"

#include <QDir>
#include <QStandardPaths>

namespace brisola::EngineLocator {

QString installedEngineRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(QStringLiteral("Brisola/Engine/BrisolaEngine.bundle/Contents/Resources"));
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
