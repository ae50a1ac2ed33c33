/*
 * Draws the reader's marks in page space and keeps them in per-page lists. Each mark kind has its
 * own drawAnnotation overload, and the variant overload dispatches to them through std::visit.
 * PDFPageAnnotations::draw walks one page's list in order, so later marks cover earlier ones. A
 * section box is a white box with a black border, and sectionFontSize picks its title's size by
 * trying sizes downwards until the wrapped title fits. The same flags and font setup serve both
 * measuring and drawing, so the chosen size holds when painted.
 */
#include "reader/ScoreAnnotations.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace brisola {

namespace {

const QColor cursorColour = QColor::fromRgbF(0.004f, 0.918f, 0.988f, 0.92f);
// Shared by measuring and drawing, so the size chosen for a title matches how it wraps when
// painted.
constexpr int textFlags = Qt::AlignHCenter | Qt::TextWordWrap;

// Measures text when no painter is at hand: a device where a point is one unit.
const QPaintDevice *pointDevice()
{
    // Built once, on first use: 72 / 0.0254 dots per metre is 72 dots per inch, so one point is
    // one pixel.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return &device;
}

QRectF measured(const QString &title, const QFont &font, const QPaintDevice *device, double width)
{
    const QFontMetricsF metrics(font, device);
    // The million-unit height never limits the layout; only the width makes the title wrap.
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), textFlags, title);
}

} // namespace

PDFBeatAnchorAnnotation PDFBeatAnchorAnnotation::between(QPointF from, QPointF to)
{
    // Normalising gives a positive size whichever way the line runs; the bounds then grow by 2 on
    // every side.
    const QRectF spanned = QRectF(from, to).normalized();
    return {from, to, spanned.adjusted(-2, -2, 2, 2)};
}

double sectionBorderWidth(const QRectF &bounds)
{
    // 3.2 % of the shorter side, at least 1.4: a 100 by 40 box gives 1.28, raised to 1.4, and a
    // 200 by 100 box gives 3.2.
    return std::max(std::min(bounds.width(), bounds.height()) * 0.032, 1.4);
}

QRectF sectionTextArea(const QRectF &bounds)
{
    // 16 % of the shorter side, at least 8: a 100 by 40 box is inset by 8 on every side, which
    // leaves an 84 by 24 text area.
    const double inset = std::max(std::min(bounds.width(), bounds.height()) * 0.16, 8.0);
    return bounds.adjusted(inset, inset, -inset, -inset);
}

QFont sectionFont(double size, const QPaintDevice *device)
{
    if (!device)
        device = pointDevice();
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    // Point sizes scale with the device's resolution; this makes `size` painter units.
    font.setPointSizeF(size * 72.0 / device->logicalDpiY());
    return font;
}

double sectionFontSize(const QString &title, const QRectF &textArea, const QPaintDevice *device)
{
    if (!device)
        device = pointDevice();
    // Tries sizes in steps of 1, from the lesser of the area's height and 34 down to 8; the first
    // size whose wrapped title fits both ways wins, so a 24-high area starts at 24.
    for (double size = std::min(textArea.height(), 34.0); size >= 8; size -= 1) {
        const QRectF need = measured(title, sectionFont(size, device), device, textArea.width());
        if (need.width() <= textArea.width() && need.height() <= textArea.height())
            return size;
    }
    // When even 8 does not fit, 8 is still used and the title may overflow its area.
    return 8;
}

void drawAnnotation(QPainter &painter, const PDFBeatCursorAnnotation &cursor)
{
    painter.save();
    painter.fillRect(cursor.bounds, cursorColour);
    painter.restore();
}

void drawAnnotation(QPainter &painter, const PDFBeatHoverAnnotation &hover)
{
    QPainterPath path;
    path.addRoundedRect(hover.bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor::fromRgbF(0.004f, 0.918f, 0.988f, 0.10f));
    QPen pen(QColor::fromRgbF(0.004f, 0.72f, 0.82f, 0.38f), 0.7);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
    painter.restore();
}

void drawAnnotation(QPainter &painter, const PDFBeatAnchorAnnotation &anchor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(cursorColour, 0.6);
    pen.setCapStyle(Qt::FlatCap);
    // Dash lengths are in units of the pen width.
    pen.setDashPattern({1.6 / 0.6, 2.4 / 0.6});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawLine(anchor.from, anchor.to);
    painter.restore();
}

void drawAnnotation(QPainter &painter, const SectionPDFAnnotation &section)
{
    const QRectF bounds = section.bounds.normalized();
    painter.save();
    painter.fillRect(bounds, Qt::white);
    const double border = sectionBorderWidth(bounds);
    QPen pen(Qt::black, border);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the border, so the whole stroke lies inside the white fill.
    painter.drawRect(bounds.adjusted(border / 2, border / 2, -border / 2, -border / 2));

    const QRectF area = sectionTextArea(bounds);
    const QPaintDevice *device = painter.device();
    const QFont font = sectionFont(sectionFontSize(section.title, area, device), device);
    const double t = measured(section.title, font, device, area.width()).height();
    // One rectangle as high as the measured wrapped title, centred on the box's middle.
    const QRectF textRect(area.left(), bounds.center().y() - t / 2, area.width(), t);
    // Mirror y about the text rectangle so the text, laid out downwards, stands upright.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, textRect.top() + textRect.bottom()), true);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.02f, 0.08f, 0.16f, 1));
    painter.drawText(textRect, textFlags, section.title);
    painter.restore();
}

void drawAnnotation(QPainter &painter, const PDFPageAnnotation &annotation)
{
    std::visit([&painter](const auto &mark) { drawAnnotation(painter, mark); }, annotation);
}

// A negative page count gives no pages.
PDFPageAnnotations::PDFPageAnnotations(int pageCount)
    : m_pages(static_cast<std::size_t>(std::max(pageCount, 0)))
{}

void PDFPageAnnotations::add(std::int64_t page, PDFPageAnnotation annotation)
{
    if (hasPage(page))
        m_pages[static_cast<std::size_t>(page)].push_back(std::move(annotation));
}

const std::vector<PDFPageAnnotation> &PDFPageAnnotations::annotations(int page) const
{
    // A shared empty list is returned for a missing page, so the returned reference stays valid.
    static const std::vector<PDFPageAnnotation> none;
    return hasPage(page) ? m_pages[static_cast<std::size_t>(page)] : none;
}

std::vector<PDFPageAnnotation> *PDFPageAnnotations::editableAnnotations(int page)
{
    return hasPage(page) ? &m_pages[static_cast<std::size_t>(page)] : nullptr;
}

void PDFPageAnnotations::draw(int page, QPainter &painter) const
{
    for (const PDFPageAnnotation &annotation : annotations(page))
        drawAnnotation(painter, annotation);
}

void addSectionAnnotations(const std::vector<ScoreSection> &sections, PDFPageAnnotations &document)
{
    for (const ScoreSection &section : sections) {
        if (!document.hasPage(section.page))
            continue;
        const QString title = section.title.toUpper();
        // The upper-cased title is stored as both the title and the contents.
        document.add(section.page, SectionPDFAnnotation{section.id, title, section.bounds, title, true});
    }
}

} // namespace brisola
