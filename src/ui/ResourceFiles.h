#pragma once

#include "core/ResourceLocator.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisola {

// Resource and image look-ups for QML (`Resources.url("BRAND/google-g.svg")`).
class ResourceFiles : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Resources)
    QML_SINGLETON

public:
    using QObject::QObject;
    // The file URL of an existing resource, else an empty URL. Looked up on every call.
    Q_INVOKABLE static QUrl url(const QString &relativePath);
    // An SVG resource with every stroke and fill colour replaced by `color`, as a data URL; an
    // empty URL when the resource is missing.
    Q_INVOKABLE static QUrl tintedArt(const QString &relativePath, const QColor &color);
    // The same URL when it names a regular local file, else an empty URL: pictures come from
    // anywhere on disk, and a device, pipe or folder must not reach the image reader.
    // Replaces the standard resource roots for every look-up of the kit (a test's own roots);
    // none restores them.
    static void setLocator(std::optional<ResourceLocator> locator);

    Q_INVOKABLE static QUrl localImage(const QVariant &location); // a URL or an absolute path
};

} // namespace brisola
