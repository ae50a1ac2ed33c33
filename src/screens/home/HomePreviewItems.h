#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The cloud a preview chip condenses out of, drawn for one `progress` (0…1).
class HomeParticleCloud : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int seed READ seed WRITE setSeed NOTIFY seedChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit HomeParticleCloud(QQuickItem *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    int seed() const { return m_seed; }
    void setSeed(int seed);
    int count() const { return m_count; }
    void setCount(int count);

    void paint(QPainter *painter) override;

signals:
    void progressChanged();
    void seedChanged();
    void countChanged();

private:
    double m_progress = 0;
    int m_seed = 0;
    int m_count = 0;
};

// The home page's still grid: lines every 54 points, 0.7 wide, in the accent at 22 %.
class SonicGrid : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SonicGrid(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

// The drawn pointer: a white arrow with an ink outline.
class HomeCursorShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit HomeCursorShape(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

// The first page of a chart PDF, fitted into the item inside a rounded clip. The page is drawn
// off the main thread each time `source` changes; a result for an older source is dropped.
class HomeScorePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // The last drawing run has finished, with or without a picture.
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY stateChanged)

public:
    explicit HomeScorePicture(QQuickItem *parent = nullptr);
    ~HomeScorePicture() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool loaded() const { return m_loaded; }
    bool hasPicture() const { return !m_picture.isNull(); }

    void paint(QPainter *painter) override;

    // Page 0 of the PDF at `path`, fitted within 900 × 1200; null for a missing file, a file that
    // is not a readable PDF, a PDF without pages or a page without area.
    static QImage thumbnail(const QString &path);
    // The size a page of `pageSize` takes when fitted within `bounds`, ratio kept.
    static QSizeF fitted(const QSizeF &pageSize, const QSizeF &bounds);

signals:
    void sourceChanged();
    void radiusChanged();
    void stateChanged();

private:
    QUrl m_source;
    double m_radius = 22;
    bool m_loaded = false;
    QImage m_picture;
    quint64 m_generation = 0;
};

} // namespace brisola
