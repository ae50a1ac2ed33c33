#pragma once

#include "reader/PDFAffineTransform.h"
#include "reader/PDFLineSegment.h"
#include "reader/PDFReadLimits.h"

#include <QPointF>

#include <cstddef>
#include <utility>
#include <vector>

class QPDFPageObjectHelper;

namespace brisola {

// Collects the straight segments of every path a page's content stream paints. Only the path,
// matrix and line-width operators are read; form XObjects are not entered.
class PDFPathReader {
public:
    // A hostile stream of "q" must not exhaust memory: deeper saves are only counted.
    static constexpr std::size_t maxSavedStates = 1000;

    PDFPathReader() = default;
    explicit PDFPathReader(const PDFReadLimits &limits) : m_limits(limits) {}

    // Every segment of the page's content, in painting order. Never throws: a stream that cannot
    // be read, or breaks off, gives the segments read up to that point. A page past one of the
    // limits gives nothing. `contentBytes`, when given, receives the decoded content's size.
    static std::vector<PDFLineSegment> segments(QPDFPageObjectHelper &page, const PDFReadLimits &limits = {},
                                                std::size_t *contentBytes = nullptr);

    void saveState();
    void restoreState();
    void concatenate(const PDFAffineTransform &matrix);
    void setLineWidth(double width) { m_lineWidth = width; }
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void rect(double x, double y, double width, double height);
    void close();
    void flush(bool stroked);

    std::size_t savedStates() const { return m_stack.size(); }
    // A limit was passed: the page's segments are not to be used.
    bool overLimit() const { return m_overLimit; }
    void countOperator();
    const std::vector<PDFLineSegment> &lines() const { return m_lines; }
    std::vector<PDFLineSegment> takeLines() { return std::move(m_lines); }

private:
    PDFReadLimits m_limits{};
    bool m_overLimit = false;
    std::size_t m_operators = 0;
    PDFAffineTransform m_ctm{};
    double m_lineWidth = 1;
    std::vector<std::pair<PDFAffineTransform, double>> m_stack;
    std::size_t m_uncountedSaves = 0;
    std::vector<QPointF> m_path;
    std::vector<PDFLineSegment> m_lines;
};

} // namespace brisola
