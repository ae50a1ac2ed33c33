#pragma once

#include <QPointF>

namespace brisola {

// One straight segment of a painted path, in the page's default user space (points, y up).
struct PDFLineSegment {
    QPointF from{}; // mapped through the matrix current when the point was added
    QPointF to{};
    double width = 0; // line width times the matrix scale at painting time
    bool isStroke = false;

    friend bool operator==(const PDFLineSegment &, const PDFLineSegment &) = default;
};

} // namespace brisola
