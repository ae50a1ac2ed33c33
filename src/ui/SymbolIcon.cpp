/*
 * Draws a named glyph as SVG in a Qt Quick item. Changing the name, colour or weight marks the
 * renderer stale. The next paint builds the SVG text through drawing() and parses it into a
 * QSvgRenderer, which is kept until one of those properties changes again. drawing() finds the
 * name's compiled-in resource file through SymbolTable, reads it once into a process-wide cache,
 * and writes the colour and a weight-derived stroke width into the text. Size only sets the
 * implicit square, and the glyph is fitted to the item's actual bounds when painted.
 */
#include "ui/SymbolIcon.h"

#include "ui/SymbolTable.h"

#include <QFile>
#include <QHash>
#include <QPainter>

namespace brisola {

namespace {

QByteArray sourceDrawing(const QString &name)
{
    // Keyed by symbol name. An unknown or unreadable name is stored as an empty array too, so its
    // file is not looked for again.
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QByteArray data;
    const QString path = SymbolTable::resourcePath(name);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
    }
    cache.insert(name, data);
    return data;
}

} // namespace

SymbolIcon::SymbolIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(m_size);
    setImplicitHeight(m_size);
}

void SymbolIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    rebuild();
    emit nameChanged();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    rebuild();
    emit colorChanged();
}

void SymbolIcon::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitWidth(size);
    setImplicitHeight(size);
    emit sizeChanged();
}

void SymbolIcon::setWeight(int weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    rebuild();
    emit weightChanged();
}

bool SymbolIcon::known() const
{
    return !SymbolTable::drawingName(m_name).isEmpty();
}

double SymbolIcon::strokeWidth(int weight)
{
    // E.g. weight 400 gives 1.75 and 600 gives 2.25; 300 and below give 1.5, and 700 and above
    // give 2.5.
    if (weight <= 300)
        return 1.5;
    if (weight < 500)
        return 1.75;
    if (weight < 600)
        return 2.0;
    if (weight < 700)
        return 2.25;
    return 2.5;
}

QByteArray SymbolIcon::drawing(const QString &name, const QColor &color, int weight)
{
    QByteArray svg = sourceDrawing(name);
    if (svg.isEmpty())
        return svg;
    // The set draws in "currentColor" with a 2-unit stroke; both are fixed here per instance.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth(weight)) + "\"");
    return svg;
}

void SymbolIcon::rebuild()
{
    m_stale = true;
    update();
}

void SymbolIcon::paint(QPainter *painter)
{
    if (m_stale) {
        m_stale = false;
        const QByteArray svg = drawing(m_name, m_color, m_weight);
        if (svg.isEmpty())
            m_renderer.reset();
        else
            m_renderer = std::make_unique<QSvgRenderer>(svg);
    }
    if (!m_renderer || !m_renderer->isValid())
        return;
    const qreal side = std::min(width(), height());
    // Centres the largest square: a 40×24 item draws into (8, 0, 24, 24).
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setOpacity(m_color.alphaF()); // the drawing itself is opaque
    m_renderer->render(painter, target);
}

} // namespace brisola
