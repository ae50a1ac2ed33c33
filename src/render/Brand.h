#pragma once

#include "core/ResourceLocator.h"

#include <QColor>
#include <QEasingCurve>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

// The brand palette and the lookup of resource files by relative name.
namespace Brand {

QColor accent();
QColor signal(); // same value as accent, kept apart so the two roles can drift
QColor electricBlue();
QColor coral();
QColor ink();         // main text
QColor midnight();    // darkest background
QColor deepSurface(); // dark surface
QColor soft();        // light surface
QColor line();        // hairlines and borders
QColor appBackground();
QColor canvas();

// File URL of the first existing resource of that name (a folder counts), or none.
std::optional<QUrl> resourceURL(const QString &name, const ResourceLocator &locator);
std::optional<QUrl> resourceURL(const QString &name); // with ResourceLocator::standard()

// The picture at resourceURL(name); none when missing or not a readable image (SVG included).
std::optional<QImage> image(const QString &name, const ResourceLocator &locator);
std::optional<QImage> image(const QString &name);

} // namespace Brand

// The animation timings every screen shares: one cubic Bézier, four durations.
namespace AppMotion {

// Control points of the curve from (0,0) to (1,1), as QML's easing.bezierCurve wants them first.
inline constexpr double curveX1 = 0.2;
inline constexpr double curveY1 = 0.8;
inline constexpr double curveX2 = 0.2;
inline constexpr double curveY2 = 1.0;

struct Animation {
    double seconds = 0;
    int milliseconds() const { return int(seconds * 1000.0 + 0.5); }
    QEasingCurve easing() const;
};

QEasingCurve curve();
const Animation &micro();    // 0.09 s
const Animation &quick();    // 0.22 s
const Animation &standard(); // 0.24 s
const Animation &page();     // 0.34 s

} // namespace AppMotion

} // namespace brisola
