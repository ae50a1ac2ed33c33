/*
 * Finds kit resources through a process-wide locator override or Brand's standard roots; tintedArt
 * builds on url, and localImage admits only existing regular local files.
 */
#include "ui/ResourceFiles.h"

#include "render/Brand.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace brisola {

namespace {

std::optional<ResourceLocator> &overrideLocator()
{
    // Created on first use; setLocator writes it and url reads it on every call.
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

QUrl ResourceFiles::tintedArt(const QString &relativePath, const QColor &color)
{
    const QUrl found = url(relativePath);
    QFile file(found.toLocalFile());
    if (found.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QString svg = QString::fromUtf8(file.readAll());
    // \1 repeats the matched attribute: for opaque red, fill="#000" becomes fill="#ff0000"
    // fill-opacity="1".
    const QString paint = QStringLiteral("\\1=\"%1\" \\1-opacity=\"%2\"")
                              .arg(color.name(QColor::HexRgb), QString::number(color.alphaF(), 'g', 3));
    // The lookahead keeps fill="none" and stroke="none", so unpainted shapes stay unpainted.
    static const QRegularExpression colour(QStringLiteral("\\b(stroke|fill)=\"(?!none\")[^\"]*\""));
    svg.replace(colour, paint);
    return QUrl(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toUtf8().toBase64()));
}

QUrl ResourceFiles::localImage(const QVariant &value)
{
    QUrl location = value.toUrl();
    // A string not starting with "/" goes through toUrl, so a relative path is not local and gets
    // rejected.
    if (value.typeId() == QMetaType::QString && value.toString().startsWith(QLatin1Char('/')))
        location = QUrl::fromLocalFile(value.toString());
    if (!location.isLocalFile())
        return {};
    return QFileInfo(location.toLocalFile()).isFile() ? location : QUrl();
}

} // namespace brisola
