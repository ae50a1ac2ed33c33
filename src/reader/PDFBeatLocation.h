#pragma once

#include <QRectF>
#include <QUuid>

namespace brisola {

// The box of one beat on a page, in page points with y up: x and y are its lower left corner.
struct PDFBeatLocation {
    QUuid beatID{};
    int pageIndex = 0;
    QRectF bounds{};

    friend bool operator==(const PDFBeatLocation &, const PDFBeatLocation &) = default;
};

} // namespace brisola
