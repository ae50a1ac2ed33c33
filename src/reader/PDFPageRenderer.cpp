/*
 * Runs the PDF page helper as a child process and speaks its wire form. Each public read (render,
 * renderRegion, pages, pageSystems, systems) sends a request through request(), then reads the
 * answer with receive(), which waits in short slices so a cancel or the deadline is seen in time.
 * ensureStarted launches the helper when needed, and stop ends it after any failure, timeout or
 * answer that is not believed, so the next request starts a fresh one. Sizes in an answer are
 * checked against the limits before memory is sized for them.
 */
#include "reader/PDFPageRenderer.h"

#include "platform/ChildProcess.h"
#include "reader/PDFPageHelperProtocol.h"
#include "reader/PDFScoreLayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace brisola {

namespace protocol = PDFPageHelperProtocol;

namespace {

// The executable's file name, looked for in the installation's libexec folder and beside the
// application.
constexpr auto helperName = "brisola-pdf-page";

// Set by cancelAll at shutdown; cancelled() reads it in every renderer, so all their waits then
// end as cancelled.
std::atomic_bool s_cancelAll{false};

// Any status number outside the protocol's list becomes failed.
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

// Raw bytes of the value in the machine's order, as the helper reads them back with fread.
template <typename T> void append(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Length as u32, then the bytes. The helper refuses a length above protocol::maxText by stopping
// its read loop and exiting, so that request fails.
void appendText(QByteArray &out, const QByteArray &text)
{
    append(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// An image whose pixels are pages mapped for it alone: the system takes them back as soon as the
// image goes, where the heap would keep what a view scrolling through pages has let go of.
QImage mappedImage(int width, int height)
{
    // Four bytes a pixel with no row padding; size_t keeps e.g. 30000 by 30000 (3.6 billion bytes)
    // from overflowing int.
    const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // Anonymous pages start zeroed; receiveImage fills every row before the image is handed out.
    void *pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return {};
    struct Mapping {
        void *pixels;
        std::size_t bytes;
    };
    // The cleanup function passed to QImage unmaps the pixels and deletes this record when the
    // image data is destroyed.
    auto *mapping = new Mapping{pixels, bytes};
    return QImage(
        static_cast<uchar *>(pixels), width, height, qsizetype(width) * 4,
        QImage::Format_ARGB32_Premultiplied,
        [](void *info) {
            const auto *m = static_cast<Mapping *>(info);
            munmap(m->pixels, m->bytes);
            delete m;
        },
        mapping);
}

// A count sent as a value: a whole number from 0 to `most`, else -1.
qint64 countOf(double value, qint64 most)
{
    // !(value >= 0) also catches NaN. E.g. countOf(3.0, 10) is 3, while countOf(2.5, 10) and
    // countOf(11.0, 10) are -1.
    if (!(value >= 0) || value > static_cast<double>(most) || value != std::floor(value))
        return -1;
    return static_cast<qint64>(value);
}

} // namespace

PDFPageRenderer::PDFPageRenderer() : PDFPageRenderer(defaultHelperPath(), Limits{}) {}

PDFPageRenderer::PDFPageRenderer(QString helperPath, Limits limits)
    : m_helperPath(std::move(helperPath)), m_limits(limits)
{
    // Whatever reads are under way as the application ends are cancelled, not waited for.
    static std::once_flag atExit;
    // call_once registers the post routine a single time however many renderers are built.
    std::call_once(atExit, [] { qAddPostRoutine(&PDFPageRenderer::cancelAll); });
}

PDFPageRenderer::~PDFPageRenderer()
{
    // Ends the helper, killing it if it does not exit within stopGraceMs.
    stop();
}

QString PDFPageRenderer::defaultHelperPath()
{
    if (!QCoreApplication::instance())
        return {};
    // Empty without a QCoreApplication; ensureStarted then reports missing.
    return helperPathBeside(QCoreApplication::applicationDirPath());
}

QString PDFPageRenderer::helperPathBeside(const QString &dir)
{
    // Only the installation's own folders: never a path fixed at build time, which may be gone
    // or writable by someone else where the program runs.
    const QString candidates[] = {dir + QStringLiteral("/../libexec/brisola/") + QLatin1String(helperName),
                                  dir + QLatin1Char('/') + QLatin1String(helperName)};
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // canonicalFilePath resolves links, so the helper is started from the file's real
        // location.
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

void PDFPageRenderer::cancelAll()
{
    s_cancelAll = true;
}

// Same lowering as the helper's render. E.g. a 612 by 792 page at 2 pixels a point is 1,938,816
// pixels; with a budget of 1,000,000 the scale becomes 2 × 0.7182 × 0.999 ≈ 1.435. A non-finite
// area is returned unchanged.
double PDFPageRenderer::boundedScale(QSizeF points, double pixelsPerPoint, qint64 maxPixels)
{
    const double area = points.width() * points.height() * pixelsPerPoint * pixelsPerPoint;
    if (!std::isfinite(area) || area <= static_cast<double>(maxPixels))
        return pixelsPerPoint;
    return pixelsPerPoint * std::sqrt(static_cast<double>(maxPixels) / area) * 0.999;
}

bool PDFPageRenderer::cancelled() const
{
    // m_cancel is an optional flag held by pointer; the global flag covers shutdown.
    return s_cancelAll || (m_cancel && *m_cancel);
}

QDeadlineTimer PDFPageRenderer::requestDeadline() const
{
    // The earlier of m_deadline and a fresh per-request timeout: e.g. with 500 ms left on
    // m_deadline and a 5000 ms timeout, the 500 ms deadline is used.
    const QDeadlineTimer own(m_limits.timeoutMs);
    return m_deadline.deadlineNSecs() < own.deadlineNSecs() ? m_deadline : own;
}

PDFPageRenderer::Status PDFPageRenderer::ensureStarted()
{
    // A running helper is reused, keeping its opened document across requests.
    if (m_process && m_process->state() == QProcess::Running)
        return Status::ok;
    // Clears a helper that has exited so a new one is started.
    stop();
    if (m_helperPath.isEmpty())
        return Status::missing;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The library's complaints about damaged files are of no use to the user.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // It reads hostile files: it gets its pipes and nothing else of the application's.
    ChildProcess::prepare(*m_process);
    // The address-space cap goes as the first argument, which the helper applies to itself.
    m_process->start(m_helperPath, {QString::number(m_limits.addressSpace)});
    // Counts launches, failed ones included.
    ++m_starts;
    if (!m_process->waitForStarted(m_limits.timeoutMs)) {
        // FailedToStart (no such program, or no permission to run it) is reported as missing; any
        // other start error as failed.
        const bool missing = m_process->error() == QProcess::FailedToStart;
        stop();
        return missing ? Status::missing : Status::failed;
    }
    return Status::ok;
}

void PDFPageRenderer::stop()
{
    if (!m_process)
        return;
    // Closing its input ends the helper's read loop; it gets stopGraceMs to exit before it is
    // killed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(stopGraceMs)) {
            m_process->kill();
            m_process->waitForFinished(killWaitMs);
        }
    }
    m_process.reset();
}

PDFPageRenderer::Status PDFPageRenderer::request(quint32 kind, const QString &path, const QString &key,
                                                 int page, double scale, int maxPages,
                                                 const PDFReadLimits &limits, QDeadlineTimer deadline,
                                                 const QRect &region)
{
    if (cancelled())
        return Status::cancelled;
    if (deadline.hasExpired())
        return Status::failed;
    const Status started = ensureStarted();
    if (started != Status::ok)
        return started;
    // Fields are appended in the order Request::read in the helper reads them; a change on one
    // side must be made on the other.
    QByteArray request;
    append(request, static_cast<std::uint32_t>(kind));
    appendText(request, key.toUtf8());
    appendText(request, path.toUtf8());
    append(request, static_cast<std::int32_t>(page));
    append(request, scale);
    append(request, static_cast<std::int64_t>(m_limits.maxPixels));
    append(request, static_cast<std::int32_t>(maxPages));
    append(request, static_cast<std::uint64_t>(limits.maxPageContentBytes));
    append(request, static_cast<std::uint64_t>(limits.maxOperators));
    append(request, static_cast<std::uint64_t>(limits.maxSegments));
    append(request, static_cast<std::uint64_t>(limits.maxSaveDepth));
    // The four region fields go only with region requests, as the helper reads them only then.
    if (kind == protocol::region)
        for (const int v : {region.x(), region.y(), region.width(), region.height()})
            append(request, static_cast<std::int32_t>(v));
    // A short write leaves the stream out of step, so the helper is ended.
    if (m_process->write(request) != request.size()) {
        stop();
        return Status::failed;
    }
    // Waits in cancelCheckMs slices until the pipe has taken the whole request; a cancel, the
    // deadline or the helper's death ends the helper, as a half-sent request cannot be resumed.
    while (m_process->bytesToWrite() > 0) {
        if (cancelled() || deadline.hasExpired() || m_process->state() != QProcess::Running) {
            const bool wasCancelled = cancelled();
            m_process->kill();
            stop();
            return wasCancelled ? Status::cancelled : Status::failed;
        }
        m_process->waitForBytesWritten(cancelCheckMs);
    }
    return Status::ok;
}

// Reads exactly `size` bytes. Anything but done means the helper has already been stopped, so the
// caller must not read further from it.
PDFPageRenderer::Wait PDFPageRenderer::receive(char *data, qint64 size, QDeadlineTimer deadline)
{
    qint64 got = 0;
    while (got < size) {
        if (m_process->bytesAvailable() == 0) {
            // A cancel ends the wait within a slice; out of time, or once the helper died (its
            // memory ran out, or it crashed), the helper is ended and the next request starts a
            // fresh one.
            const bool wasCancelled = cancelled();
            if (wasCancelled || deadline.hasExpired() || m_process->state() != QProcess::Running) {
                // Only a live helper that ran out of time counts as a timeout; a dead one does
                // not.
                if (!wasCancelled && m_process->state() == QProcess::Running)
                    ++m_timeouts;
                m_process->kill();
                stop();
                return wasCancelled ? Wait::cancelled : Wait::late;
            }
            const qint64 left = deadline.remainingTime();
            // Without a deadline (remainingTime is -1) the slice is cancelCheckMs; otherwise it is
            // the smaller of the time left and cancelCheckMs, e.g. 30 ms left gives 30.
            const int slice =
                static_cast<int>(left < 0 ? cancelCheckMs : std::min<qint64>(left, cancelCheckMs));
            QElapsedTimer waited;
            waited.start();
            // An output closed before the helper has ended ends the wait at once: the rest of the
            // slice is spent waiting for its end rather than spinning.
            if (!m_process->waitForReadyRead(slice) && waited.elapsed() < slice)
                m_process->waitForFinished(static_cast<int>(slice - waited.elapsed()));
            continue;
        }
        // Takes what is available, which may be less than asked; the loop goes on until `size`
        // bytes are in.
        const qint64 n = m_process->read(data + got, size - got);
        if (n < 0) {
            // A read error leaves the stream unusable, so the helper is ended.
            stop();
            return Wait::late;
        }
        got += n;
    }
    return Wait::done;
}

PDFPageRenderer::Status PDFPageRenderer::receiveHeader(std::int32_t (&header)[3], QDeadlineTimer deadline)
{
    // The header is status, a and b; a and b carry meaning only when the status is ok.
    switch (receive(reinterpret_cast<char *>(header), sizeof header, deadline)) {
    case Wait::done:
        return statusOf(header[0]);
    case Wait::cancelled:
        return Status::cancelled;
    default:
        return Status::failed;
    }
}

// The scale is sent as asked and the helper lowers it to fit maxPixels, so the image may be
// smaller than pixelsPerPoint implies (see boundedScale).
PDFPageRenderer::Image PDFPageRenderer::render(const QString &path, const QString &key, int page,
                                               double pixelsPerPoint)
{
    const QDeadlineTimer deadline = requestDeadline();
    const Status sent = request(protocol::render, path, key, page, pixelsPerPoint, 0, {}, deadline);
    if (sent != Status::ok)
        return {sent, {}};
    return receiveImage(deadline, {});
}

PDFPageRenderer::Image PDFPageRenderer::renderRegion(const QString &path, const QString &key, int page,
                                                     double pixelsPerPoint, const QRect &region)
{
    // An empty, negative or over-budget region returns a default Image without the helper being
    // started or asked.
    if (region.isEmpty() || region.x() < 0 || region.y() < 0 ||
        qint64(region.width()) * region.height() > m_limits.maxPixels)
        return {};
    const QDeadlineTimer deadline = requestDeadline();
    const Status sent = request(protocol::region, path, key, page, pixelsPerPoint, 0, {}, deadline, region);
    if (sent != Status::ok)
        return {sent, {}};
    // The region's size is passed so receiveImage refuses an answer of any other size.
    return receiveImage(deadline, region.size());
}

PDFPageRenderer::Image PDFPageRenderer::receiveImage(QDeadlineTimer deadline, QSize expected)
{
    std::int32_t header[3] = {};
    const Status status = receiveHeader(header, deadline);
    if (status != Status::ok)
        return {status, {}};
    // Held as qint64 so width * height cannot overflow: two values near INT32_MAX multiply well
    // past 32 bits.
    const qint64 width = header[1];
    const qint64 height = header[2];
    // A helper that answers beyond the budget, or with another size than asked for, is not believed.
    if (width <= 0 || height <= 0 || width * height > m_limits.maxPixels ||
        (!expected.isEmpty() && QSize(static_cast<int>(width), static_cast<int>(height)) != expected)) {
        stop();
        return {};
    }
    // Fails only if the mapping cannot be made; the helper is then ended, since its pixels are
    // left unread in the pipe.
    QImage image = mappedImage(static_cast<int>(width), static_cast<int>(height));
    if (image.isNull()) {
        stop();
        return {};
    }
    // Rows are read straight into the image; a cancel or failure part way drops it, and receive
    // has already stopped the helper.
    for (int y = 0; y < image.height(); ++y) {
        const Wait wait = receive(reinterpret_cast<char *>(image.scanLine(y)), width * 4, deadline);
        if (wait != Wait::done)
            return {wait == Wait::cancelled ? Status::cancelled : Status::failed, {}};
    }
    return {Status::ok, std::move(image)};
}

PDFPageRenderer::Pages PDFPageRenderer::pages(const QString &path, const QString &key, int maxPages)
{
    const QDeadlineTimer deadline = requestDeadline();
    const Status sent = request(protocol::pages, path, key, 0, 0, maxPages, {}, deadline);
    if (sent != Status::ok)
        return {sent, {}};
    std::int32_t header[3] = {};
    const Status status = receiveHeader(header, deadline);
    if (status != Status::ok)
        return {status, {}};
    const std::int32_t count = header[1];
    // A count above the asked page cap (0 for a negative cap) is not believed.
    if (count < 0 || count > std::max(maxPages, 0)) {
        stop();
        return {};
    }
    // Five doubles a page: x, y, width, height of the box, then the rotation.
    std::vector<double> values(static_cast<std::size_t>(count) * 5);
    if (count > 0) {
        const Wait wait = receive(reinterpret_cast<char *>(values.data()),
                                  static_cast<qint64>(values.size() * sizeof(double)), deadline);
        if (wait != Wait::done)
            return {wait == Wait::cancelled ? Status::cancelled : Status::failed, {}};
    }
    Pages pages{Status::ok, {}};
    pages.pages.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); i += 5) {
        const double x = values[i], y = values[i + 1], w = values[i + 2], h = values[i + 3];
        const double turn = values[i + 4];
        // A non-finite or negative box refuses the whole answer.
        if (!finite({x, y, w, h}) || w < 0 || h < 0) {
            stop();
            return {};
        }
        PDFPageGeometry geometry;
        geometry.box = QRectF(x, y, w, h);
        // Any rotation other than 90, 180 or 270 is read as 0.
        geometry.rotation = turn == 90 || turn == 180 || turn == 270 ? static_cast<int>(turn) : 0;
        pages.pages.push_back(geometry);
    }
    return pages;
}

PDFPageRenderer::PageSystems PDFPageRenderer::pageSystems(const QString &path, const QString &key, int page,
                                                          const PDFReadLimits &limits, std::size_t mostBytes)
{
    const QDeadlineTimer deadline = requestDeadline();
    // limits.maxPages is the cap the helper opens the file with; a cap other than the last one
    // makes it reopen the file.
    const Status sent = request(protocol::systems, path, key, page, 0, limits.maxPages, limits, deadline);
    if (sent != Status::ok)
        return {sent, {}, 0};
    std::int32_t header[3] = {};
    const Status status = receiveHeader(header, deadline);
    if (status != Status::ok)
        return {status, {}, 0};
    const std::int32_t count = header[1];
    // header[2] is the page's decoded content byte count; a negative value, or a value count below
    // 0 or above maxSystemValues, is refused.
    if (count < 0 || count > protocol::maxSystemValues || header[2] < 0) {
        stop();
        return {};
    }
    // An answer past the bytes allowed is refused before any of it is held; the helper, part way
    // through sending it, is ended.
    const auto pastBudget = [this] {
        stop();
        PageSystems refused;
        refused.pastBudget = true;
        return refused;
    };
    // E.g. 1000 values are 8000 bytes; with mostBytes 4000 the answer is refused before any of it
    // is read.
    if (static_cast<std::size_t>(count) * sizeof(double) > mostBytes)
        return pastBudget();
    const auto malformed = [this] {
        stop();
        return PageSystems{};
    };
    const auto failed = [](Wait wait) {
        return PageSystems{wait == Wait::cancelled ? Status::cancelled : Status::failed, {}, 0};
    };
    const auto isFinite = [](double v) { return std::isfinite(v); };
    PageSystems result{Status::ok, {}, static_cast<std::size_t>(header[2])};
    // Each system is read straight into its own lists: the answer is never held twice.
    std::size_t held = 0;
    // The doubles still to come; each system takes five head values plus its barlines and notes.
    qint64 left = count;
    while (left > 0) {
        double head[5] = {};
        if (left < 5)
            return malformed();
        if (const Wait wait = receive(reinterpret_cast<char *>(head), sizeof head, deadline);
            wait != Wait::done)
            return failed(wait);
        left -= 5;
        // Counts are checked against what is left, so a bad count cannot size a list past the
        // answer. E.g. with 12 left after a head, 3 barlines and 9 notes fit, 3 and 10 do not; a
        // system needs at least one barline.
        const qint64 barlines = countOf(head[3], left);
        const qint64 notes = countOf(head[4], left);
        if (barlines < 1 || notes < 0 || barlines + notes > left)
            return malformed();
        PDFStaffSystem system;
        system.pageIndex = page;
        system.bottom = head[0];
        system.top = head[1];
        system.left = head[2];
        // The top must lie above the bottom.
        if (!finite({system.bottom, system.top, system.left}) || !(system.top > system.bottom))
            return malformed();
        // Memory held is counted before the lists are sized, so an answer past mostBytes is
        // refused before that allocation.
        held += sizeof(PDFStaffSystem) + static_cast<std::size_t>(barlines + notes) * sizeof(double);
        if (held > mostBytes)
            return pastBudget();
        system.barlines.resize(static_cast<std::size_t>(barlines));
        system.noteXs.resize(static_cast<std::size_t>(notes));
        for (std::vector<double> *list : {&system.barlines, &system.noteXs}) {
            if (list->empty())
                continue;
            const Wait wait = receive(reinterpret_cast<char *>(list->data()),
                                      static_cast<qint64>(list->size() * sizeof(double)), deadline);
            if (wait != Wait::done)
                return failed(wait);
        }
        // When left reaches 0 the answer has been read whole and the stream is in step for the
        // next request.
        left -= barlines + notes;
        // The notes are looked up by position: out of order, they are not believed either.
        if (!std::all_of(system.barlines.begin(), system.barlines.end(), isFinite) ||
            !std::all_of(system.noteXs.begin(), system.noteXs.end(), isFinite) ||
            !std::is_sorted(system.noteXs.begin(), system.noteXs.end()))
            return malformed();
        result.systems.push_back(std::move(system));
    }
    return result;
}

// Reads the systems page by page through PDFScoreLayout::documentSystems, which gives each page
// its limits and the staff bytes left; the last callback tells it to stop once m_deadline has
// passed or a cancel has come.
PDFScoreLayout::DocumentSystems PDFPageRenderer::systems(const QString &path, const QString &key,
                                                         int pageCount, const PDFReadLimits &limits)
{
    return PDFScoreLayout::documentSystems(
        pageCount, limits,
        [&](int page, const PDFReadLimits &pageLimits, std::size_t staffBytesLeft) {
            PageSystems read = pageSystems(path, key, page, pageLimits, staffBytesLeft);
            PDFScoreLayout::PageRead kept;
            // A page cut off by the document's time is past its budget too.
            kept.pastBudget = read.pastBudget || (read.status != Status::ok && m_deadline.hasExpired());
            // Systems and byte count are kept only on success; a failed page gives an empty read.
            if (read.status == Status::ok) {
                kept.systems = std::move(read.systems);
                kept.contentBytes = read.contentBytes;
            }
            return kept;
        },
        [this] { return m_deadline.hasExpired() || cancelled(); });
}

} // namespace brisola
