/*
 * Each getter returns the matching colour of Brand with no state or work of its own, so QML and
 * C++ drawing show the same colours; a new colour needs a getter here and a CONSTANT property in
 * the header.
 */
#include "ui/BrandPalette.h"

#include "render/Brand.h"

namespace brisola {

QColor BrandPalette::accent()
{
    return Brand::accent();
}
QColor BrandPalette::signal()
{
    return Brand::signal();
}
QColor BrandPalette::electricBlue()
{
    return Brand::electricBlue();
}
QColor BrandPalette::coral()
{
    return Brand::coral();
}
QColor BrandPalette::ink()
{
    return Brand::ink();
}
QColor BrandPalette::midnight()
{
    return Brand::midnight();
}
QColor BrandPalette::deepSurface()
{
    return Brand::deepSurface();
}
QColor BrandPalette::soft()
{
    return Brand::soft();
}
QColor BrandPalette::line()
{
    return Brand::line();
}
QColor BrandPalette::appBackground()
{
    return Brand::appBackground();
}
QColor BrandPalette::canvas()
{
    return Brand::canvas();
}

} // namespace brisola
