/*
 * Supplies the brand colours as fixed values, resolves resource names to file URLs and decoded
 * images through a ResourceLocator, and builds the shared animation curve and durations. Colours
 * and animations are built once in function-local statics. The overloads without a locator use
 * ResourceLocator::standard().
 */
#include "render/Brand.h"

#include <QImageReader>

namespace brisola {

namespace Brand {

QColor accent()
{
    // fromRgbF takes each component as a fraction from 0 to 1.
    static const QColor c = QColor::fromRgbF(0.004f, 0.918f, 0.988f);
    return c;
}
QColor signal()
{
    static const QColor c = QColor::fromRgbF(0.004f, 0.918f, 0.988f);
    return c;
}
QColor electricBlue()
{
    static const QColor c = QColor::fromRgbF(0.25f, 0.42f, 1.0f);
    return c;
}
QColor coral()
{
    static const QColor c = QColor::fromRgbF(1.0f, 0.42f, 0.31f);
    return c;
}
QColor ink()
{
    static const QColor c = QColor::fromRgbF(0.027f, 0.075f, 0.141f);
    return c;
}
QColor midnight()
{
    static const QColor c = QColor::fromRgbF(0.018f, 0.047f, 0.078f);
    return c;
}
QColor deepSurface()
{
    static const QColor c = QColor::fromRgbF(0.035f, 0.086f, 0.125f);
    return c;
}
QColor soft()
{
    static const QColor c = QColor::fromRgbF(0.956f, 0.984f, 0.988f);
    return c;
}
QColor line()
{
    static const QColor c = QColor::fromRgbF(0.88f, 0.91f, 0.93f);
    return c;
}
QColor appBackground()
{
    // The two white roles are built on each call instead of being cached.
    return QColor(Qt::white);
}
QColor canvas()
{
    return QColor(Qt::white);
}

std::optional<QUrl> resourceURL(const QString &name, const ResourceLocator &locator)
{
    const auto path = locator.path(name);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

std::optional<QUrl> resourceURL(const QString &name)
{
    return resourceURL(name, ResourceLocator::standard());
}

std::optional<QImage> image(const QString &name, const ResourceLocator &locator)
{
    const auto path = locator.path(name);
    if (!path)
        return std::nullopt;
    // QImageReader picks the format from the file; any read failure gives a null image, reported
    // as nothing.
    QImageReader reader(*path);
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

std::optional<QImage> image(const QString &name)
{
    return image(name, ResourceLocator::standard());
}

} // namespace Brand

namespace AppMotion {

QEasingCurve curve()
{
    QEasingCurve easing(QEasingCurve::BezierSpline);
    // The segment must end at (1, 1) for a valid BezierSpline; it starts at the implicit (0, 0).
    easing.addCubicBezierSegment(QPointF(curveX1, curveY1), QPointF(curveX2, curveY2), QPointF(1.0, 1.0));
    return easing;
}

QEasingCurve Animation::easing() const
{
    // Every Animation shares the same curve and differs only in duration.
    return curve();
}

const Animation &micro()
{
    // Durations are in seconds; milliseconds() rounds, so 0.09 gives 90.
    static const Animation a{0.09};
    return a;
}
const Animation &quick()
{
    static const Animation a{0.22};
    return a;
}
const Animation &standard()
{
    static const Animation a{0.24};
    return a;
}
const Animation &page()
{
    static const Animation a{0.34};
    return a;
}

} // namespace AppMotion

} // namespace brisola
