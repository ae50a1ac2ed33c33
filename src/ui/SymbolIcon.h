#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brisola {

// A glyph named like the common system symbols ("play.fill", "metronome", …), drawn from the
// bundled icon set in one colour. `size` is the glyph's point size and its implicit square; the
// weight thins or thickens the strokes. An unknown name draws nothing.
class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    int weight() const { return m_weight; }
    void setWeight(int weight);
    bool known() const;

    void paint(QPainter *painter) override;

    // The SVG text drawn for a name, colour and weight; empty for an unknown name.
    static QByteArray drawing(const QString &name, const QColor &color, int weight);
    // Stroke width of the icon set's 24-unit grid for a font weight (100 … 900).
    static double strokeWidth(int weight);

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();
    void weightChanged();

private:
    void rebuild();

    QString m_name;
    QColor m_color = Qt::black;
    qreal m_size = 13;
    int m_weight = 400;
    std::unique_ptr<QSvgRenderer> m_renderer;
    // The drawing is parsed when first painted: name, colour and weight are each set while an
    // icon is made, and a list row makes several icons.
    bool m_stale = true;
};

} // namespace brisola
