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

    // The installed layout: BRISOLA_RESOURCES when set, then <executable dir>/../share/brisola/resources,
    // then the source tree's resources folder (development builds).
    static ResourceLocator standard();

    const QStringList &roots() const { return m_roots; }

    // Absolute path of the first existing candidate, or none.
    std::optional<QString> path(const QString &name) const;

private:
    QStringList m_roots;
};

} // namespace brisola
