/*
 * Chooses the application's window icon and brings a window forward. The resource "AppIcon.png" is
 * used as it is, and the brand image is used only as a fallback, centred on a transparent square
 * canvas. applyApplicationIcon sets the result for the whole application, and activate shows,
 * raises and focuses a window.
 */
#include "app/AppDelegate.h"

#include "render/Brand.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>

namespace brisola::AppDelegate {

namespace {

constexpr double canvasSide = 1024;
constexpr double fittedSide = 839.68;

} // namespace

QImage standardDockIcon(const QImage &source)
{
    const double width = source.width();
    // Height is clamped to 1 so a zero-height image cannot divide by zero. A 1000x500 source has
    // ratio 2 and is drawn 839.68 by 419.84, starting at y 302.08.
    const double ratio = width / std::max(double(source.height()), 1.0);
    const double drawnWidth = ratio >= 1 ? fittedSide : fittedSide * ratio;
    const double drawnHeight = ratio >= 1 ? fittedSide / ratio : fittedSide;

    const int side = static_cast<int>(canvasSide);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRectF target((canvasSide - drawnWidth) / 2, (canvasSide - drawnHeight) / 2, drawnWidth,
                        drawnHeight);
    painter.drawImage(target, source, QRectF(source.rect()));
    painter.end();
    return canvas;
}

std::optional<QImage> applicationIcon(const ImageLoader &load)
{
    // An image that loads but is null is treated as not loaded, so the next source is tried.
    if (std::optional<QImage> own = load(QStringLiteral("AppIcon.png")); own && !own->isNull())
        return own;
    if (std::optional<QImage> brand = load(QStringLiteral("BRAND/icono.png")); brand && !brand->isNull())
        return standardDockIcon(*brand);
    return std::nullopt;
}

void applyApplicationIcon()
{
    const std::optional<QImage> icon =
        applicationIcon([](const QString &name) { return Brand::image(name); });
    if (icon)
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
}

void activate(QWindow *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace brisola::AppDelegate
