#pragma once

#include "reader/PDFReadLimits.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPDFPageObjectHelper;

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

    // The geometry of one page; a page with no usable box gets US Letter at the origin.
    static PDFPageGeometry of(QPDFPageObjectHelper &page);
    // The first maxPages pages of a PDF file, in order; empty when the file cannot be read as a
    // PDF. `locked`, when given, tells whether it could not be read for want of a password.
    static std::vector<PDFPageGeometry> read(const QString &path, int maxPages = PDFReadLimits{}.maxPages,
                                             bool *locked = nullptr);

    friend bool operator==(const PDFPageGeometry &, const PDFPageGeometry &) = default;
};

} // namespace brisola
