#include "reader/PDFPageRenderer.h"

#include "reader/PDFPageHelperProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <cstring>

namespace brisola {

namespace protocol = PDFPageHelperProtocol;

namespace {

constexpr auto helperName = "brisola-pdf-page";

PDFPageRenderer::Status statusOf(std::int32_t wire)
{
    switch (wire) {
    case protocol::ok:
        return PDFPageRenderer::Status::ok;
    case protocol::locked:
        return PDFPageRenderer::Status::locked;
    case protocol::unreadable:
        return PDFPageRenderer::Status::unreadable;
    case protocol::noPage:
        return PDFPageRenderer::Status::noPage;
    default:
        return PDFPageRenderer::Status::failed;
    }
}

template <typename T> void append(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void appendText(QByteArray &out, const QByteArray &text)
{
    append(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

} // namespace

PDFPageRenderer::PDFPageRenderer() : PDFPageRenderer(defaultHelperPath(), Limits{}) {}

PDFPageRenderer::PDFPageRenderer(QString helperPath, Limits limits)
    : m_helperPath(std::move(helperPath)), m_limits(limits)
{}

PDFPageRenderer::~PDFPageRenderer()
{
    stop();
}

QString PDFPageRenderer::defaultHelperPath()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QStringLiteral("/../libexec/brisola/") + QLatin1String(helperName)
                   << dir + QLatin1Char('/') + QLatin1String(helperName);
    }
    candidates << QStringLiteral(BRISOLA_PDF_HELPER_BUILD_PATH);
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    return candidates.back();
}

double PDFPageRenderer::boundedScale(QSizeF points, double pixelsPerPoint, qint64 maxPixels)
{
    const double area = points.width() * points.height() * pixelsPerPoint * pixelsPerPoint;
    if (!std::isfinite(area) || area <= static_cast<double>(maxPixels))
        return pixelsPerPoint;
    return pixelsPerPoint * std::sqrt(static_cast<double>(maxPixels) / area) * 0.999;
}

bool PDFPageRenderer::ensureStarted()
{
    if (m_process && m_process->state() == QProcess::Running)
        return true;
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The library's complaints about damaged files are of no use to the user.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(m_helperPath, {QString::number(m_limits.addressSpace)});
    ++m_starts;
    if (!m_process->waitForStarted(m_limits.timeoutMs)) {
        stop();
        return false;
    }
    return true;
}

void PDFPageRenderer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(200)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

bool PDFPageRenderer::send(quint32 kind, const QString &path, const QString &key, int page, double scale)
{
    if (!ensureStarted())
        return false;
    QByteArray request;
    append(request, static_cast<std::uint32_t>(kind));
    appendText(request, key.toUtf8());
    appendText(request, path.toUtf8());
    append(request, static_cast<std::int32_t>(page));
    append(request, scale);
    append(request, static_cast<std::int64_t>(m_limits.maxPixels));
    if (m_process->write(request) != request.size())
        return false;
    return m_process->waitForBytesWritten(m_limits.timeoutMs) || m_process->bytesToWrite() == 0;
}

bool PDFPageRenderer::receive(char *data, qint64 size, qint64 deadline)
{
    qint64 got = 0;
    while (got < size) {
        if (m_process->bytesAvailable() == 0) {
            const qint64 left = deadline - QDeadlineTimer::current().deadline();
            if (left <= 0 || !m_process->waitForReadyRead(static_cast<int>(left))) {
                // Out of time, or the helper died (its memory ran out, or it crashed): a helper
                // that outlived its time is killed; the next request starts a fresh one.
                if (m_process->state() == QProcess::Running)
                    ++m_timeouts;
                m_process->kill();
                stop();
                return false;
            }
        }
        const qint64 n = m_process->read(data + got, size - got);
        if (n < 0) {
            stop();
            return false;
        }
        got += n;
    }
    return true;
}

PDFPageRenderer::Image PDFPageRenderer::render(const QString &path, const QString &key, int page,
                                               double pixelsPerPoint)
{
    const qint64 deadline = QDeadlineTimer(m_limits.timeoutMs).deadline();
    if (!send(protocol::render, path, key, page, pixelsPerPoint))
        return {};
    std::int32_t header[3] = {};
    if (!receive(reinterpret_cast<char *>(header), sizeof header, deadline))
        return {};
    const Status status = statusOf(header[0]);
    if (status != Status::ok)
        return {status, {}};
    const qint64 width = header[1];
    const qint64 height = header[2];
    // A helper that answers beyond the budget is not believed.
    if (width <= 0 || height <= 0 || width * height > m_limits.maxPixels) {
        stop();
        return {};
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        stop();
        return {};
    }
    for (int y = 0; y < image.height(); ++y)
        if (!receive(reinterpret_cast<char *>(image.scanLine(y)), width * 4, deadline))
            return {};
    return {Status::ok, std::move(image)};
}

PDFPageRenderer::NoteGlyphs PDFPageRenderer::noteGlyphs(const QString &path, const QString &key, int page)
{
    const qint64 deadline = QDeadlineTimer(m_limits.timeoutMs).deadline();
    if (!send(protocol::notes, path, key, page, 0))
        return {};
    std::int32_t header[3] = {};
    if (!receive(reinterpret_cast<char *>(header), sizeof header, deadline))
        return {};
    const Status status = statusOf(header[0]);
    if (status != Status::ok)
        return {status, {}};
    const std::int32_t count = header[1];
    if (count < 0 || count > protocol::maxNotes) {
        stop();
        return {};
    }
    std::vector<double> values(static_cast<std::size_t>(count) * 4);
    if (count > 0 && !receive(reinterpret_cast<char *>(values.data()),
                              static_cast<qint64>(values.size() * sizeof(double)), deadline))
        return {};
    NoteGlyphs glyphs{Status::ok, {}};
    glyphs.boxes.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i + 3 < values.size(); i += 4)
        glyphs.boxes.emplace_back(values[i], values[i + 1], values[i + 2], values[i + 3]);
    return glyphs;
}

} // namespace brisola
