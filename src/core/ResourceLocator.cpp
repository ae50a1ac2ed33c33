/*
 * Builds an ordered list of resource roots and resolves a relative name against it by file
 * existence. standard() puts the environment's root ahead of the program's own folder. path()
 * walks the roots in order, tests two candidates in each and returns the first that exists,
 * cleaned.
 */
#include "core/ResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace brisola {

ResourceLocator::ResourceLocator(QStringList roots) : m_roots(std::move(roots)) {}

QString ResourceLocator::programFolder()
{
    // applicationDirPath needs the application object, so without one there is no folder.
    if (!QCoreApplication::instance())
        return {};
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../") +
                                              QStringLiteral(BRISOLA_INSTALL_RESOURCES_SUBDIR));
    // One of the two, never both: an installed program looks nowhere but in its installation.
    if (QFileInfo(installed).isDir())
        return installed;
    return programDir + QStringLiteral("/resources");
}

ResourceLocator ResourceLocator::standard()
{
    QStringList roots;
    const QString fromEnvironment = qEnvironmentVariable("BRISOLA_RESOURCES");
    if (!fromEnvironment.isEmpty())
        roots << fromEnvironment;
    const QString own = programFolder();
    if (!own.isEmpty())
        roots << own;
    // removeDuplicates keeps the first occurrence, so the environment root stays first when both
    // name the same folder.
    roots.removeDuplicates();
    return ResourceLocator(roots);
}

std::optional<QString> ResourceLocator::path(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < m_roots.size(); ++i) {
        const QString root = m_roots.at(i);
        // An empty root would turn the name into a path starting at "/".
        if (root.isEmpty())
            continue;
        const QString direct = root + QLatin1Char('/') + name;
        const QString nested = root + QStringLiteral("/Resources/") + name;
        // The application folder prefers the direct copy, a packaged copy its "Resources/" one.
        const QString first = i == 0 ? direct : nested;
        // The order depends only on list position: the root at index 0 tries the direct copy
        // first, and every later root tries "Resources/" first.
        const QString second = i == 0 ? nested : direct;
        if (QFileInfo::exists(first))
            return QDir::cleanPath(first);
        if (QFileInfo::exists(second))
            return QDir::cleanPath(second);
    }
    return std::nullopt;
}

} // namespace brisola
