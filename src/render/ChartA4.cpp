/*
 * Picks the brand text faces from a font registry, falling back to the system font. It measures
 * text widths in points on a 72 dpi image and renders the footer logo from its SVG once per
 * process.
 */
#include "render/ChartA4.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

namespace brisola::ChartA4 {

namespace {

std::optional<QFont> firstFace(const FontRegistry &registry, std::initializer_list<const char *> names,
                               double size)
{
    // Names are tried in order and the first face the registry returns wins, so the listed order
    // sets the preference.
    for (const char *name : names) {
        if (auto font = registry.font(QString::fromLatin1(name), size))
            return font;
    }
    return std::nullopt;
}

} // namespace

QFont sora(double size, bool bold, const FontRegistry &registry)
{
    const auto found =
        bold ? firstFace(registry,
                         {"Sora-Bold", "Sora-Regular_Bold", "Sora-SemiBold", "Sora-Regular_SemiBold"}, size)
             : firstFace(registry, {"Sora-Light", "Sora-Regular_Light", "Sora-Regular", "Sora"}, size);
    if (found)
        return *found;
    // With no brand face found, the general system font stands in at the requested weight and
    // size.
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    system.setWeight(bold ? QFont::Bold : QFont::Light);
    system.setPointSizeF(size);
    return system;
}

QFont chordFont(double size, const FontRegistry &registry)
{
    return sora(size, true, registry);
}

double textWidth(const QFont &font, const QString &text)
{
    // A 72 dpi device makes font points and device pixels the same length.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 2835 dots per metre is about 72 dots per inch (72 / 0.0254 ≈ 2834.6).
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    // The device image is built once and shared by every call.
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

std::optional<QImage> loadLogo(const ResourceLocator &locator)
{
    const auto path = locator.path(QString::fromLatin1(logoResource));
    if (!path)
        return std::nullopt;
    QSvgRenderer renderer(*path);
    // An empty default size would give an image with no pixels, so it counts as no logo.
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return std::nullopt;
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to transparent before the drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter is ended before the image is returned, so the rendering is complete.
    painter.end();
    return image;
}

const std::optional<QImage> &logo()
{
    // A missing logo is cached too, so the file is looked up only once.
    static const std::optional<QImage> image = loadLogo(ResourceLocator::standard());
    return image;
}

} // namespace brisola::ChartA4
