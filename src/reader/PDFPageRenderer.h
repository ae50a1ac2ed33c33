#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QProcess;

namespace brisola {

// Renders PDF pages and reads their note glyphs in the PDF page helper, a process whose address
// space is limited and which is killed when a request outlasts its time: what a hostile file costs
// is bounded there, and the application only ever receives a bounded image. One instance serves
// one thread, one request at a time; the helper is started on first use and again after it died.
class PDFPageRenderer {
public:
    // Most pixels of one rendered page (64 megapixels); a larger page is rendered at a lower scale.
    static constexpr qint64 maxPixels = 64LL * 1024 * 1024;

    struct Limits {
        qint64 addressSpace = 1024LL * 1024 * 1024; // bytes
        int timeoutMs = 10000;
        qint64 maxPixels = PDFPageRenderer::maxPixels;
    };

    enum class Status { ok, locked, unreadable, noPage, failed };

    struct Image {
        Status status = Status::failed;
        QImage image; // null unless ok
    };
    struct NoteGlyphs {
        Status status = Status::failed;
        std::vector<QRectF> boxes; // displayed-page points
    };

    PDFPageRenderer();
    PDFPageRenderer(QString helperPath, Limits limits);
    ~PDFPageRenderer();
    PDFPageRenderer(const PDFPageRenderer &) = delete;
    PDFPageRenderer &operator=(const PDFPageRenderer &) = delete;

    // `key` names the file's version: a new key makes the helper open the file again.
    Image render(const QString &path, const QString &key, int page, double pixelsPerPoint);
    NoteGlyphs noteGlyphs(const QString &path, const QString &key, int page);

    // The scale at which a page of `points` stays within `maxPixels` pixels: the wanted scale, or
    // less for a page too large at it.
    static double boundedScale(QSizeF points, double pixelsPerPoint,
                               qint64 maxPixels = PDFPageRenderer::maxPixels);

    // The helper beside the program when installed or in the build tree.
    static QString defaultHelperPath();

    // How many times a helper was started, and killed for its time.
    int starts() const { return m_starts; }
    int timeouts() const { return m_timeouts; }

private:
    bool ensureStarted();
    bool send(quint32 kind, const QString &path, const QString &key, int page, double scale);
    bool receive(char *data, qint64 size, qint64 deadline);
    void stop();

    QString m_helperPath;
    Limits m_limits;
    std::unique_ptr<QProcess> m_process;
    int m_starts = 0;
    int m_timeouts = 0;
};

} // namespace brisola
