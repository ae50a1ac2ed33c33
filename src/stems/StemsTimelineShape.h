#pragma once

#include <QColor>
#include <QQuickItem>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace brisola {

// The drawn part of a timeline row: a waveform's bars, the beat ruler's ticks or the metronome's
// click ticks, in one colour. Only the visible range is painted, by a child item that covers just
// that range, so a lane any number of points wide never needs a texture wider than the viewport.
class StemsTimelineShape : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY shapeChanged)
    Q_PROPERTY(QVariantList peaks READ peaks WRITE setPeaks NOTIFY shapeChanged)
    Q_PROPERTY(QVariantList beats READ beats WRITE setBeats NOTIFY shapeChanged)
    Q_PROPERTY(QVariantList downbeatIndexes READ downbeatIndexes WRITE setDownbeatIndexes NOTIFY shapeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    // Opacity of the minor ticks relative to the major ones (ruler and clicks).
    Q_PROPERTY(double minorOpacity READ minorOpacity WRITE setMinorOpacity NOTIFY shapeChanged)
    // The visible part, in this item's x; a negative width means the whole item.
    Q_PROPERTY(double visibleX READ visibleX WRITE setVisibleX NOTIFY shapeChanged)
    Q_PROPERTY(double visibleWidth READ visibleWidth WRITE setVisibleWidth NOTIFY shapeChanged)
    Q_PROPERTY(int drawnCount READ drawnCount NOTIFY drawnCountChanged)

public:
    enum class Kind { Waveform, Ruler, Clicks };
    Q_ENUM(Kind)

    explicit StemsTimelineShape(QQuickItem *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QVariantList peaks() const;
    void setPeaks(const QVariantList &peaks);
    void setPeakValues(std::vector<float> peaks);
    QVariantList beats() const;
    void setBeats(const QVariantList &beats);
    QVariantList downbeatIndexes() const;
    void setDownbeatIndexes(const QVariantList &indexes);
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double minorOpacity() const { return m_minorOpacity; }
    void setMinorOpacity(double opacity);
    double visibleX() const { return m_visibleX; }
    void setVisibleX(double x);
    double visibleWidth() const { return m_visibleWidth; }
    void setVisibleWidth(double width);
    // Rectangles built at the last update, for inspection.
    int drawnCount() const { return m_drawnCount; }

    // The rectangles to draw for the item's size, split into major and minor (waveform: all major).
    void shapes(std::vector<QRectF> &major, std::vector<QRectF> &minor) const;

signals:
    void shapeChanged();
    void drawnCountChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    friend class StemsTimelinePainter;
    void changed();
    void placePainter();

    Kind m_kind = Kind::Waveform;
    std::vector<float> m_peaks;
    std::vector<double> m_beats;
    std::set<int> m_downbeats;
    double m_duration = 0;
    QColor m_color = Qt::black;
    double m_minorOpacity = 1;
    double m_visibleX = 0;
    double m_visibleWidth = -1;
    int m_drawnCount = 0;
    QQuickItem *m_painter = nullptr;
};

} // namespace brisola
