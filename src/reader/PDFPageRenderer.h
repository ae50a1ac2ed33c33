#pragma once

#include "reader/PDFPageGeometry.h"
#include "reader/PDFReadLimits.h"
#include "reader/PDFScoreLayout.h"
#include "reader/PDFStaffSystem.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class QProcess;

namespace brisola {

// Reads PDF files in the PDF page helper: their pages and geometry, their staff systems and their
// rendered pages. The helper is a process whose address space is limited and which is killed when
// a request outlasts its time or is cancelled: what a hostile file costs is bounded there, and the
// application only ever receives bounded answers. One instance serves one thread, one request at
// a time; the helper is started on first use and again after it died.
class PDFPageRenderer {
public:
    // Most pixels of one rendered page (64 megapixels); a larger page is rendered at a lower scale.
    static constexpr qint64 maxPixels = 64LL * 1024 * 1024;
    // Longest one request may take, by default.
    static constexpr int requestTimeoutMs = 10000;
    // How often a waiting request looks at its cancel flags, and how long a helper that is let go
    // is given to end before it is killed, and then waited for.
    static constexpr int cancelCheckMs = 50;
    static constexpr int stopGraceMs = 200;
    static constexpr int killWaitMs = 2000;
    // Longest a request takes to end once cancelled.
    static constexpr int endingMs = cancelCheckMs + stopGraceMs + killWaitMs;

    struct Limits {
        qint64 addressSpace = 1024LL * 1024 * 1024; // bytes
        int timeoutMs = requestTimeoutMs;           // one request
        qint64 maxPixels = PDFPageRenderer::maxPixels;

        friend bool operator==(const Limits &, const Limits &) = default;
    };

    // failed: the helper ran out of memory or time, or crashed; missing: there is no helper to run.
    enum class Status { ok, locked, unreadable, noPage, failed, cancelled, missing };

    struct Image {
        Status status = Status::failed;
        QImage image; // null unless ok
    };
    struct Pages {
        Status status = Status::failed;
        std::vector<PDFPageGeometry> pages;
    };
    struct PageSystems {
        Status status = Status::failed;
        std::vector<PDFStaffSystem> systems; // unfiltered, from the top down
        std::size_t contentBytes = 0;        // decoded content of the page
        bool pastBudget = false;             // the answer was larger than the bytes it was allowed
    };

    // Set from any thread, it ends the request under way (its helper is killed) and fails the next.
    using CancelFlag = std::shared_ptr<const std::atomic_bool>;

    PDFPageRenderer();
    PDFPageRenderer(QString helperPath, Limits limits);
    ~PDFPageRenderer();
    PDFPageRenderer(const PDFPageRenderer &) = delete;
    PDFPageRenderer &operator=(const PDFPageRenderer &) = delete;

    const QString &helperPath() const { return m_helperPath; }
    const Limits &limits() const { return m_limits; }
    void setCancelFlag(CancelFlag flag) { m_cancel = std::move(flag); }
    // Requests also end by this deadline (a document's whole budget); none by default.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

    // `key` names the file's version: a new key makes the helper open the file again.
    Image render(const QString &path, const QString &key, int page, double pixelsPerPoint);
    // A part of the page drawn at pixelsPerPoint, whatever the whole page's size: `region` is in
    // pixels of that drawing (origin at the top left of the displayed page) and holds at most
    // maxPixels. The image has the region's size.
    Image renderRegion(const QString &path, const QString &key, int page, double pixelsPerPoint,
                       const QRect &region);
    // The first maxPages pages.
    Pages pages(const QString &path, const QString &key, int maxPages);
    // One page's systems, within the page limits of `limits`, taking at most `mostBytes` bytes
    // (PDFStaffSystem::heldBytes): a larger answer is refused as it arrives, before it is held.
    PageSystems pageSystems(const QString &path, const QString &key, int page, const PDFReadLimits &limits,
                            std::size_t mostBytes = SIZE_MAX);
    // The systems of the first pageCount pages that PDFScoreLayout keeps, read page by page within
    // the document's budgets. After a cancel or past the deadline or a budget the rest is not read
    // (the result is incomplete) and what was found is kept; a page that fails has none.
    PDFScoreLayout::DocumentSystems systems(const QString &path, const QString &key, int pageCount,
                                            const PDFReadLimits &limits);

    // The scale at which a page of `points` stays within `maxPixels` pixels: the wanted scale, or
    // less for a page too large at it.
    static double boundedScale(QSizeF points, double pixelsPerPoint,
                               qint64 maxPixels = PDFPageRenderer::maxPixels);

    // The helper of this installation: in <prefix>/libexec/brisola beside the program's bin
    // folder, or beside the program. Empty when there is none.
    static QString defaultHelperPath();
    // The same for a program in `programDir`.
    static QString helperPathBeside(const QString &programDir);

    // Cancels every request of the process, now and later: the application is ending.
    static void cancelAll();

    // How many times a helper was started, and killed for its time.
    int starts() const { return m_starts; }
    int timeouts() const { return m_timeouts; }

private:
    enum class Wait { done, late, cancelled };

    bool cancelled() const;
    Status ensureStarted();
    Status request(quint32 kind, const QString &path, const QString &key, int page, double scale,
                   int maxPages, const PDFReadLimits &limits, QDeadlineTimer deadline,
                   const QRect &region = {});
    Image receiveImage(QDeadlineTimer deadline, QSize expected);
    Wait receive(char *data, qint64 size, QDeadlineTimer deadline);
    Status receiveHeader(std::int32_t (&header)[3], QDeadlineTimer deadline);
    QDeadlineTimer requestDeadline() const;
    void stop();

    QString m_helperPath;
    Limits m_limits;
    CancelFlag m_cancel;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    std::unique_ptr<QProcess> m_process;
    int m_starts = 0;
    int m_timeouts = 0;
};

} // namespace brisola
