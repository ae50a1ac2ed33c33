#include "ui/ResourceFiles.h"

#include "render/Brand.h"

#include <QFileInfo>

namespace brisola {

namespace {

std::optional<ResourceLocator> &overrideLocator()
{
    static std::optional<ResourceLocator> locator;
    return locator;
}

} // namespace

void ResourceFiles::setLocator(std::optional<ResourceLocator> locator)
{
    overrideLocator() = std::move(locator);
}

QUrl ResourceFiles::url(const QString &relativePath)
{
    const auto &locator = overrideLocator();
    const auto found =
        locator ? Brand::resourceURL(relativePath, *locator) : Brand::resourceURL(relativePath);
    if (!found || !QFileInfo(found->toLocalFile()).isFile())
        return {};
    return *found;
}

QUrl ResourceFiles::localImage(const QVariant &value)
{
    QUrl location = value.toUrl();
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(QLatin1Char('/')))
        location = QUrl::fromLocalFile(value.toString());
    if (!location.isLocalFile())
        return {};
    return QFileInfo(location.toLocalFile()).isFile() ? location : QUrl();
}

} // namespace brisola
