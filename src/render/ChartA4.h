#pragma once

#include "core/ResourceLocator.h"
#include "render/FontRegistry.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace brisola {

// The fonts that measure chord symbols and the brand logo of the page footer.
namespace ChartA4 {

inline constexpr const char *logoResource = "BRAND/brisola-full-light.svg";

// The brand text face found by PostScript name, else the system font at bold or light weight.
QFont sora(double size, bool bold, const FontRegistry &registry = FontRegistry::shared());
// The face that measures chord symbols: the bold face the chart page prints them in.
QFont chordFont(double size, const FontRegistry &registry = FontRegistry::shared());

// Width in points of a text set in the font (72 dots per inch, so a point is a pixel).
double textWidth(const QFont &font, const QString &text);

// The logo drawn from its SVG file; none when missing or not a valid drawing.
std::optional<QImage> loadLogo(const ResourceLocator &locator);
// loadLogo of the standard resources, read once per process.
const std::optional<QImage> &logo();

} // namespace ChartA4

} // namespace brisola
