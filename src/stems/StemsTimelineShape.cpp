/*
 * Draws one timeline lane as plain filled rectangles. StemsLanes turns either the peaks, or the
 * beats, downbeats and duration, into rectangles for the item's size. shapes then keeps those that
 * touch the visible range and sorts them into major and minor. Each setter that receives a new
 * value calls changed: this moves and resizes the child painter over the visible range, schedules
 * a repaint, refreshes drawnCount and emits shapeChanged. The painter reads the shape's fields
 * directly through friendship and calls shapes again at paint time, so it draws the current state.
 */
#include "stems/StemsTimelineShape.h"

#include "stems/StemsLaneRules.h"

#include <QPainter>
#include <QQuickPaintedItem>

#include <algorithm>
#include <cmath>

namespace brisola {

// Paints the visible part of its shape, offset by its own position.
class StemsTimelinePainter final : public QQuickPaintedItem {
public:
    explicit StemsTimelinePainter(StemsTimelineShape *shape) : QQuickPaintedItem(shape), m_shape(shape)
    {
        setAntialiasing(true);
    }

    void paint(QPainter *painter) override
    {
        std::vector<QRectF> major, minor;
        m_shape->shapes(major, minor);
        painter->setRenderHint(QPainter::Antialiasing);
        // Shape coordinates are in the parent's space. Shifting by the painter's own position puts
        // x = 1200 of the lane at the painter's left edge when the painter sits at 1200.
        painter->translate(-x(), -y());
        QColor minorColor = m_shape->m_color;
        // Minor ticks keep the colour but with its alpha scaled: alpha 0.8 with minorOpacity 0.5
        // draws at 0.4.
        minorColor.setAlphaF(float(m_shape->m_color.alphaF() * m_shape->m_minorOpacity));
        for (const QRectF &r : major)
            fillInBands(painter, r, m_shape->m_color);
        for (const QRectF &r : minor)
            fillInBands(painter, r, minorColor);
    }

private:
    // The raster engine hands a fill of many rows to its thread pool and waits for it; thousands of
    // such hand-offs (a long song's peaks and beats) held the render thread, and with it the main
    // thread, for over 100 ms on a busy machine. Bands of whole rows are filled in this thread.
    static void fillInBands(QPainter *painter, const QRectF &rect, const QColor &color)
    {
        constexpr double kBandRows = 32;
        double top = rect.top();
        while (rect.bottom() - top > kBandRows) {
            // After the first band, every cut lands on a whole row: a rect from 10.5 to 100 fills
            // 10.5–42, then 42–74, then the remaining 74–100.
            const double cut = std::floor(top) + kBandRows;
            painter->fillRect(QRectF(rect.left(), top, rect.width(), cut - top), color);
            top = cut;
        }
        painter->fillRect(QRectF(rect.left(), top, rect.width(), rect.bottom() - top), color);
    }

    StemsTimelineShape *m_shape;
};

StemsTimelineShape::StemsTimelineShape(QQuickItem *parent) : QQuickItem(parent)
{
    // The painter is parented to this item, so Qt deletes it together with the shape.
    m_painter = new StemsTimelinePainter(this);
}

void StemsTimelineShape::changed()
{
    placePainter();
    emit shapeChanged();
}

void StemsTimelineShape::placePainter()
{
    // A negative visible width means the whole item. Otherwise the range is clamped into the item,
    // so scrolling past either end gives an empty or partial painter.
    double from = 0, to = width();
    if (m_visibleWidth >= 0) {
        from = std::clamp(m_visibleX, 0.0, width());
        to = std::clamp(m_visibleX + m_visibleWidth, from, width());
    }
    // Floor and ceil keep the painter on whole points: a visible range of 1200.3 to 2000.3 places
    // it at 1200, 801 wide.
    m_painter->setPosition(QPointF(std::floor(from), 0));
    m_painter->setSize(QSizeF(std::ceil(to) - std::floor(from), height()));
    m_painter->update();
    std::vector<QRectF> major, minor;
    // The shapes are built again here only to count them, and the count covers only the visible
    // range.
    shapes(major, minor);
    const int count = int(major.size() + minor.size());
    if (count != m_drawnCount) {
        m_drawnCount = count;
        emit drawnCountChanged();
    }
}

void StemsTimelineShape::setKind(Kind kind)
{
    if (kind != m_kind) {
        m_kind = kind;
        changed();
    }
}

QVariantList StemsTimelineShape::peaks() const
{
    QVariantList list;
    list.reserve(qsizetype(m_peaks.size()));
    for (float peak : m_peaks)
        list.append(peak);
    return list;
}

void StemsTimelineShape::setPeaks(const QVariantList &peaks)
{
    std::vector<float> values;
    values.reserve(std::size_t(peaks.size()));
    for (const QVariant &peak : peaks)
        values.push_back(peak.toFloat());
    setPeakValues(std::move(values));
}

void StemsTimelineShape::setPeakValues(std::vector<float> peaks)
{
    // Equal peaks are ignored, so rebinding the same list causes no repaint.
    if (peaks != m_peaks) {
        m_peaks = std::move(peaks);
        changed();
    }
}

QVariantList StemsTimelineShape::beats() const
{
    QVariantList list;
    for (double beat : m_beats)
        list.append(beat);
    return list;
}

void StemsTimelineShape::setBeats(const QVariantList &beats)
{
    std::vector<double> values;
    values.reserve(std::size_t(beats.size()));
    for (const QVariant &beat : beats)
        values.push_back(beat.toDouble());
    if (values != m_beats) {
        m_beats = std::move(values);
        changed();
    }
}

QVariantList StemsTimelineShape::downbeatIndexes() const
{
    QVariantList list;
    for (int index : m_downbeats)
        list.append(index);
    return list;
}

void StemsTimelineShape::setDownbeatIndexes(const QVariantList &indexes)
{
    std::set<int> values;
    // The set drops duplicate indexes and keeps the rest in order.
    for (const QVariant &index : indexes)
        values.insert(index.toInt());
    if (values != m_downbeats) {
        m_downbeats = std::move(values);
        changed();
    }
}

void StemsTimelineShape::setDuration(double seconds)
{
    if (seconds != m_duration) {
        m_duration = seconds;
        changed();
    }
}

void StemsTimelineShape::setColor(const QColor &color)
{
    if (color != m_color) {
        m_color = color;
        changed();
    }
}

void StemsTimelineShape::setMinorOpacity(double opacity)
{
    if (opacity != m_minorOpacity) {
        m_minorOpacity = opacity;
        changed();
    }
}

void StemsTimelineShape::setVisibleX(double x)
{
    if (x != m_visibleX) {
        m_visibleX = x;
        changed();
    }
}

void StemsTimelineShape::setVisibleWidth(double width)
{
    if (width != m_visibleWidth) {
        m_visibleWidth = width;
        changed();
    }
}

void StemsTimelineShape::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only a size change matters. The rectangles are in the item's own coordinates, so moving the
    // item needs no new painter geometry.
    if (newGeometry.size() != oldGeometry.size())
        placePainter();
}

void StemsTimelineShape::shapes(std::vector<QRectF> &major, std::vector<QRectF> &minor) const
{
    major.clear();
    minor.clear();
    const QSizeF size(width(), height());
    // Unlike in placePainter, the range is not clamped here. A rectangle counts as visible if any
    // part of it, edges included, lies within the range.
    const double from = m_visibleWidth < 0 ? 0 : m_visibleX;
    const double to = m_visibleWidth < 0 ? size.width() : m_visibleX + m_visibleWidth;
    auto visible = [&](const QRectF &r) { return r.right() >= from && r.left() <= to; };
    if (m_kind == Kind::Waveform) {
        // Waveform bars all go into the major list.
        for (const QRectF &bar : StemsLanes::waveformBars(m_peaks, QRectF(QPointF(0, 0), size))) {
            if (visible(bar))
                major.push_back(bar);
        }
        return;
    }
    // With no beats, the click lane draws nothing. The ruler still asks StemsLanes for ticks,
    // passing an empty beat list.
    if (m_kind == Kind::Clicks && m_beats.empty())
        return;
    for (const StemsLanes::Tick &tick : StemsLanes::rulerTicks(m_beats, m_downbeats, m_duration)) {
        // Ruler and click lanes share the same ticks but turn them into rectangles differently for
        // the size.
        const QRectF r = m_kind == Kind::Ruler ? StemsLanes::rulerTickRect(tick, m_duration, size)
                                               : StemsLanes::clickTickRect(tick, m_duration, size);
        if (visible(r))
            (tick.major ? major : minor).push_back(r);
    }
}

} // namespace brisola
