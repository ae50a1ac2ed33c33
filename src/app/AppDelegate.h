#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWindow;

namespace brisola {

// The application's icon and activation, once its window exists.
namespace AppDelegate {

// The brand icon drawn on a transparent 1024 x 1024 canvas, fitted into 839.68 and centred.
QImage standardDockIcon(const QImage &source);

// An image by resource name ("AppIcon.png", "BRAND/icono.png"), or none when it does not load.
using ImageLoader = std::function<std::optional<QImage>(const QString &name)>;

// "AppIcon.png" unchanged when it loads; else the standard icon made from "BRAND/icono.png";
// else none.
std::optional<QImage> applicationIcon(const ImageLoader &load);

// Sets the icon of every window from the resources; leaves it alone when no image loads.
void applyApplicationIcon();

// Shows the window and brings it to the front.
void activate(QWindow *window);

} // namespace AppDelegate

} // namespace brisola
