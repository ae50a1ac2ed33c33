/*
 * Paints the home preview's pieces with QPainter: a particle cloud, a background grid, a pointer
 * arrow and the first page of a chart PDF. The cloud and the grid take their geometry from
 * HomePreviewMath, so these items hold only the inputs and repaint when a setter changes one. The
 * score picture renders its page on a worker thread. It counts generations so that only the result
 * for the latest source is kept.
 */
#include "screens/home/HomePreviewItems.h"

#include "reader/PDFPageRenderer.h"
#include "screens/home/HomePreviewMotion.h"
#include "ui/BrandPalette.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include <cmath>

namespace brisola {

HomeParticleCloud::HomeParticleCloud(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void HomeParticleCloud::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
    update();
}

void HomeParticleCloud::setSeed(int seed)
{
    if (m_seed == seed)
        return;
    m_seed = seed;
    emit seedChanged();
    update();
}

void HomeParticleCloud::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    emit countChanged();
    update();
}

void HomeParticleCloud::paint(QPainter *painter)
{
    const double alpha = HomePreviewMath::cloudAlpha(m_progress);
    // Opacity is zero at both ends of the progress range, so nothing is drawn there.
    if (alpha <= 0)
        return;
    const QColor tones[] = {Qt::white, QColor::fromRgbF(0.47f, 0.96f, 0.99f), BrandPalette::signal()};
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setOpacity(alpha);
    for (int i = 0; i < m_count; ++i) {
        const HomePreviewMath::Particle p =
            HomePreviewMath::particle(m_seed, i, m_progress, width(), height());
        // tone is always 0, 1 or 2, which matches the three entries of tones.
        painter->setBrush(tones[p.tone]);
        painter->drawEllipse(p.rect);
    }
}

SonicGrid::SonicGrid(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void SonicGrid::paint(QPainter *painter)
{
    QColor colour = BrandPalette::accent();
    colour.setAlphaF(0.22f);
    painter->setPen(QPen(colour, 0.7));
    // All lines go into one path, so the grid is stroked in a single draw call.
    QPainterPath path;
    for (double x : HomePreviewMath::gridLines(width())) {
        path.moveTo(x, 0);
        path.lineTo(x, height());
    }
    for (double y : HomePreviewMath::gridLines(height())) {
        path.moveTo(0, y);
        path.lineTo(width(), y);
    }
    painter->drawPath(path);
}

HomeCursorShape::HomeCursorShape(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void HomeCursorShape::paint(QPainter *painter)
{
    static const QPointF grid[] = {{4, 3.5},     {4, 31.7},    {11.2, 24.7}, {16.3, 34.8},
                                   {21.3, 32.2}, {16.2, 22.4}, {26.4, 22.4}};
    QPolygonF polygon;
    for (const QPointF &point : grid)
        polygon << QPointF(width() * point.x() / 32, height() * point.y() / 38);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(BrandPalette::ink(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::white);
    painter->drawPolygon(polygon);
}

HomeScorePicture::HomeScorePicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

HomeScorePicture::~HomeScorePicture() = default;

void HomeScorePicture::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();

    // Each source change gets a new generation. A worker result with an older generation is
    // discarded in the finished handler.
    const quint64 generation = ++m_generation;
    m_picture = {};
    m_loaded = false;
    update();
    if (source.isEmpty() || !source.isLocalFile()) {
        // Nothing to draw: the card is empty at once.
        m_loaded = !source.isEmpty();
        emit stateChanged();
        return;
    }
    emit stateChanged();

    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        // The watcher is a child of this item and is deleted after its one result, whether or not
        // that result is used.
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_picture = watcher->result();
        m_loaded = true;
        emit stateChanged();
        update();
    });
    watcher->setFuture(QtConcurrent::run(&HomeScorePicture::thumbnail, source.toLocalFile()));
}

void HomeScorePicture::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

QSizeF HomeScorePicture::fitted(const QSizeF &pageSize, const QSizeF &bounds)
{
    // The negated comparison also rejects NaN sizes, since every comparison with NaN is false.
    if (!(pageSize.width() > 0 && pageSize.height() > 0) || !std::isfinite(pageSize.width()) ||
        !std::isfinite(pageSize.height()))
        return {};
    return pageSize.scaled(bounds, Qt::KeepAspectRatio);
}

QImage HomeScorePicture::thumbnail(const QString &path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile())
        return {};
    // A PDF in the library is outside input: it is drawn by the page helper whose memory and time
    // the application bounds, as the score reader draws it, and never larger than the card needs.
    const QSizeF bounds(900, 1200);
    PDFPageRenderer::Limits limits;
    // Caps the rendered page at 1,080,000 pixels, the area of the 900 by 1200 bounds.
    limits.maxPixels = qint64(bounds.width() * bounds.height());
    PDFPageRenderer renderer(PDFPageRenderer::defaultHelperPath(), limits);
    // The file's modification time in milliseconds goes to the renderer as the page's version
    // string.
    const QString version = QString::number(file.lastModified().toMSecsSinceEpoch());
    const PDFPageRenderer::Image page = renderer.render(path, version, 0, 8.0);
    if (page.status != PDFPageRenderer::Status::ok || page.image.isNull())
        return {};
    const QSizeF size = fitted(page.image.size(), bounds);
    if (size.isEmpty())
        return {};
    // A page that already fits within 900 by 1200 is returned unscaled. A 1800 by 2400 page is
    // scaled down to 900 by 1200.
    if (page.image.width() <= bounds.width() && page.image.height() <= bounds.height())
        return page.image;
    return page.image.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void HomeScorePicture::paint(QPainter *painter)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF size = fitted(m_picture.size(), boundingRect().size());
    // Centres the fitted image, leaving equal margins on the sides that do not touch the item's
    // edges.
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    QPainterPath clip;
    clip.addRoundedRect(boundingRect(), m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_picture);
}

} // namespace brisola
