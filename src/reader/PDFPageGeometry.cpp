#include "reader/PDFPageGeometry.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"

#include "reader/PDFPageTree.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace brisola {

namespace {

std::optional<QRectF> boxOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const double x1 = std::min(r.llx, r.urx), x2 = std::max(r.llx, r.urx);
    const double y1 = std::min(r.lly, r.ury), y2 = std::max(r.lly, r.ury);
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2))
        return std::nullopt;
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

} // namespace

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
        return {x1 + p.x(), y2 - p.y()};
    }
}

QRectF PDFPageGeometry::toUserSpace(const QRectF &displayed) const
{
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

PDFPageGeometry PDFPageGeometry::of(QPDFPageObjectHelper &page)
{
    PDFPageGeometry geometry;
    try {
        const std::optional<QRectF> media = boxOf(page.getMediaBox());
        const std::optional<QRectF> crop = boxOf(page.getCropBox());
        if (media && crop && media->intersects(*crop))
            geometry.box = media->intersected(*crop);
        else if (media)
            geometry.box = *media;
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            const long long turn = rotate.getIntValue() % 360;
            const int normal = static_cast<int>(turn < 0 ? turn + 360 : turn);
            geometry.rotation = normal % 90 == 0 ? normal : 0;
        }
    } catch (...) {
        // A damaged page dictionary keeps the defaults.
        qCInfo(scoreReaderLog).noquote()
            << "A page's size could not be read:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
    return geometry;
}

std::vector<PDFPageGeometry> PDFPageGeometry::read(const QString &path, int maxPages, bool *locked)
{
    if (locked)
        *locked = false;
    std::vector<PDFPageGeometry> pages;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        for (QPDFPageObjectHelper &page : PDFPageTree::firstPages(pdf, maxPages))
            pages.push_back(of(page));
    } catch (const QPDFExc &error) {
        if (locked)
            *locked = error.getErrorCode() == qpdf_e_password;
        return {};
    } catch (...) {
        qCInfo(scoreReaderLog).noquote()
            << "The score's pages could not be read:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
        return {};
    }
    return pages;
}

} // namespace brisola
