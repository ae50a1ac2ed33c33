#pragma once

#include <QPointF>

#include <cmath>

namespace brisola {

// A 2-D affine map in the PDF's row-vector form: (x, y) -> (a x + c y + e, b x + d y + f).
struct PDFAffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;

    QPointF apply(QPointF p) const { return {a * p.x() + c * p.y() + e, b * p.x() + d * p.y() + f}; }

    // The square root of the determinant's magnitude: how much a length grows on average.
    double scale() const { return std::sqrt(std::fabs(a * d - b * c)); }

    // `first` applied, then `second`. A content stream's "cm" makes the new matrix
    // concatenated(operand, current): the operand acts in the space the current matrix maps from.
    static PDFAffineTransform concatenated(const PDFAffineTransform &first, const PDFAffineTransform &second)
    {
        return {first.a * second.a + first.b * second.c,
                first.a * second.b + first.b * second.d,
                first.c * second.a + first.d * second.c,
                first.c * second.b + first.d * second.d,
                first.e * second.a + first.f * second.c + second.e,
                first.e * second.b + first.f * second.d + second.f};
    }

    friend bool operator==(const PDFAffineTransform &, const PDFAffineTransform &) = default;
};

} // namespace brisola
