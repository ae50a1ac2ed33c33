#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace brisola {

// Where a page's displayed image sits in its default user space: the visible box (crop box
// clipped to the media box, else the media box) and the quarter turns of /Rotate. Renderers and
// text layers give positions in the displayed page (points, origin top left, y down); the reader's
// geometry is in user space (origin lower left, y up). This maps between the two.
struct PDFPageGeometry {
    QRectF box{QPointF(0, 0), QSizeF(612, 792)}; // user space: x, y of the lower left corner, size
    int rotation = 0;                            // clockwise, one of 0, 90, 180, 270

    // The displayed page's size: the box, turned.
    QSizeF displayedSize() const;
    QPointF toUserSpace(QPointF displayed) const;
    QRectF toUserSpace(const QRectF &displayed) const;
    QPointF toDisplayed(QPointF user) const;

    friend bool operator==(const PDFPageGeometry &, const PDFPageGeometry &) = default;
};

} // namespace brisola
