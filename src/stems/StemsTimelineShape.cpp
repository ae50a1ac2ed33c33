#include "stems/StemsTimelineShape.h"

#include "stems/StemsLaneRules.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>

namespace brisola {

namespace {

// Two triangles per rectangle.
QSGGeometryNode *rectanglesNode(QSGGeometryNode *node, const std::vector<QRectF> &rects, const QColor &color)
{
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(rects.size() * 6));
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (const QRectF &r : rects) {
        const auto l = float(r.left()), t = float(r.top()), rt = float(r.right()), b = float(r.bottom());
        v[0].set(l, t);
        v[1].set(rt, t);
        v[2].set(l, b);
        v[3].set(rt, t);
        v[4].set(rt, b);
        v[5].set(l, b);
        v += 6;
    }
    node->markDirty(QSGNode::DirtyGeometry);
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != color) {
        material->setColor(color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    return node;
}

} // namespace

StemsTimelineShape::StemsTimelineShape(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void StemsTimelineShape::changed()
{
    update();
    emit shapeChanged();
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
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void StemsTimelineShape::shapes(std::vector<QRectF> &major, std::vector<QRectF> &minor) const
{
    major.clear();
    minor.clear();
    const QSizeF size(width(), height());
    const double from = m_visibleWidth < 0 ? 0 : m_visibleX;
    const double to = m_visibleWidth < 0 ? size.width() : m_visibleX + m_visibleWidth;
    auto visible = [&](const QRectF &r) { return r.right() >= from && r.left() <= to; };
    if (m_kind == Kind::Waveform) {
        for (const QRectF &bar : StemsLanes::waveformBars(m_peaks, QRectF(QPointF(0, 0), size))) {
            if (visible(bar))
                major.push_back(bar);
        }
        return;
    }
    if (m_kind == Kind::Clicks && m_beats.empty())
        return;
    for (const StemsLanes::Tick &tick : StemsLanes::rulerTicks(m_beats, m_downbeats, m_duration)) {
        const QRectF r = m_kind == Kind::Ruler ? StemsLanes::rulerTickRect(tick, m_duration, size)
                                               : StemsLanes::clickTickRect(tick, m_duration, size);
        if (visible(r))
            (tick.major ? major : minor).push_back(r);
    }
}

QSGNode *StemsTimelineShape::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    std::vector<QRectF> major, minor;
    shapes(major, minor);
    QSGNode *root = old ? old : new QSGNode;
    auto *majorNode = static_cast<QSGGeometryNode *>(root->firstChild());
    auto *minorNode = majorNode ? static_cast<QSGGeometryNode *>(majorNode->nextSibling()) : nullptr;
    QColor minorColor = m_color;
    minorColor.setAlphaF(float(m_color.alphaF() * m_minorOpacity));
    const bool fresh = !majorNode;
    majorNode = rectanglesNode(majorNode, major, m_color);
    minorNode = rectanglesNode(minorNode, minor, minorColor);
    if (fresh) {
        root->appendChildNode(majorNode);
        root->appendChildNode(minorNode);
    }
    const int count = int(major.size() + minor.size());
    if (count != m_drawnCount) {
        m_drawnCount = count;
        QMetaObject::invokeMethod(this, &StemsTimelineShape::drawnCountChanged, Qt::QueuedConnection);
    }
    return root;
}

} // namespace brisola
