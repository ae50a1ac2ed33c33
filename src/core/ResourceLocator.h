#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brisola {

// Finds the application's resource files (fonts, brand art, videos) by relative name, such as
// "BRAND/Sora/static/Sora-Light.ttf". The roots are searched in order; the first root is the
// application's own resource folder and every later one a packaged copy. Within the first root a
// name is tried directly and then under "Resources/"; within later roots the "Resources/" copy
// wins over the direct one. A folder counts as found; nothing is cached, so a file added while
// the program runs is found on the next call.
class ResourceLocator {
public:
    explicit ResourceLocator(QStringList roots);

    // BRISOLA_RESOURCES when set (the tests name the source tree's folder there), then the
    // program's own folder (programFolder). Nothing else: no path of the build machine is compiled
    // in, so a program never reads a tree it was built from.
    static ResourceLocator standard();

    // The resources of the running program, found from its own location: the installation's
    // <executable dir>/../share/brisola/resources when there is one, else the copy the build tree
    // keeps beside its programs (<executable dir>/resources). Empty before the application object.
    static QString programFolder();

    const QStringList &roots() const { return m_roots; }

    // Absolute path of the first existing candidate, or none.
    std::optional<QString> path(const QString &name) const;

private:
    QStringList m_roots;
};

} // namespace brisola
