/*
 * Converts points and rectangles between the displayed page (origin top left, y down) and user
 * space (y up) for each quarter turn; toDisplayed undoes toUserSpace point for point.
 */
#include "reader/PDFPageGeometry.h"

namespace brisola {

QSizeF PDFPageGeometry::displayedSize() const
{
    return rotation % 180 == 0 ? box.size() : box.size().transposed();
}

QPointF PDFPageGeometry::toUserSpace(QPointF p) const
{
    const double x1 = box.left(), y1 = box.top(), x2 = box.right(), y2 = box.bottom();
    switch (rotation) {
    case 90:
        return {x1 + p.y(), y1 + p.x()};
    case 180:
        return {x2 - p.x(), y1 + p.y()};
    case 270:
        return {x2 - p.y(), y2 - p.x()};
    default:
        // With rotation 0 and the default 612 by 792 box at the origin, displayed (100, 50)
        // becomes user (100, 742).
        return {x1 + p.x(), y2 - p.y()};
    }
}

QRectF PDFPageGeometry::toUserSpace(const QRectF &displayed) const
{
    // Two opposite corners are mapped, then normalized(), since a turn can swap which corner is
    // lower or left.
    return QRectF(toUserSpace(displayed.topLeft()), toUserSpace(displayed.bottomRight())).normalized();
}

QPointF PDFPageGeometry::toDisplayed(QPointF p) const
{
    const double x1 = box.left(), y1 = box.top(), x2 = box.right(), y2 = box.bottom();
    switch (rotation) {
    case 90:
        return {p.y() - y1, p.x() - x1};
    case 180:
        return {x2 - p.x(), p.y() - y1};
    case 270:
        return {y2 - p.y(), x2 - p.x()};
    default:
        return {p.x() - x1, y2 - p.y()};
    }
}

} // namespace brisola
