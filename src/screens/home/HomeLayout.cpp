/*
 * Picks the home page arrangement and scales the stacked preview.
 */
#include "screens/home/HomeLayout.h"

#include <algorithm>

namespace brisola {

QString HomeLayout::layout(double width, double height, bool hasFeatured)
{
    if (!hasFeatured)
        return QStringLiteral("C");
    return isWide(width, height) ? QStringLiteral("A") : QStringLiteral("B");
}

double HomeLayout::previewScale(double width)
{
    const double padding = stackedPadding(width);
    // At width 400 the padding is 22, so the scale is 356 / 470, about 0.76.
    return std::min((std::min(width, 760.0) - 2 * padding) / 470.0, 1.0);
}

} // namespace brisola
