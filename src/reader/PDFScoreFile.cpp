/*
 * Opens a PDF with qpdf once, keeping its first pages as page helpers, and derives from them each
 * page's box and rotation and, from its drawn segments plus poppler's note glyphs, its staff
 * systems. The constructor sets the status and page list; a failed open leaves the list empty, so
 * every later call gives nothing. The static helpers build a temporary instance per call, and
 * systems hands page-by-page reading to PDFScoreLayout::documentSystems.
 */
#include "reader/PDFScoreFile.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"

#include "reader/PDFPageTree.h"
#include "reader/PDFPathReader.h"
#include "reader/PDFScoreLayout.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace brisola {

namespace {

// Orders the corners, so [612 792 0 0] gives the rectangle from (0,0) to (612,792); any non-finite
// corner makes the box unusable.
std::optional<QRectF> boxOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const double x1 = std::min(r.llx, r.urx), x2 = std::max(r.llx, r.urx);
    const double y1 = std::min(r.lly, r.ury), y2 = std::max(r.lly, r.ury);
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2))
        return std::nullopt;
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

} // namespace

PDFScoreFile::PDFScoreFile(const QString &path, int maxPages)
{
    try {
        m_pdf = std::make_unique<QPDF>();
        m_pdf->setSuppressWarnings(true);
        m_pdf->processFile(QFile::encodeName(path).constData());
        m_pages = PDFPageTree::firstPages(*m_pdf, maxPages);
        m_status = Status::ok;
    } catch (const QPDFExc &error) {
        // A password error is told apart from other qpdf errors; each failure empties the page
        // list, so pageCount is 0.
        m_status = error.getErrorCode() == qpdf_e_password ? Status::locked : Status::unreadable;
        m_pages.clear();
    } catch (const std::bad_alloc &) {
        m_status = Status::tooLarge;
        m_pages.clear();
    } catch (...) {
        qCInfo(scoreReaderLog).noquote()
            << "The score's pages could not be read:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
        m_status = Status::unreadable;
        m_pages.clear();
    }
}

PDFScoreFile::~PDFScoreFile() = default;

int PDFScoreFile::pageCount() const
{
    return static_cast<int>(m_pages.size());
}

std::vector<PDFPageGeometry> PDFScoreFile::geometries() const
{
    std::vector<PDFPageGeometry> geometries;
    geometries.reserve(m_pages.size());
    // Each helper is copied because geometryOf takes a non-const reference and this method is
    // const.
    for (QPDFPageObjectHelper page : m_pages)
        geometries.push_back(geometryOf(page));
    return geometries;
}

PDFPageGeometry PDFScoreFile::geometryOf(QPDFPageObjectHelper &page)
{
    PDFPageGeometry geometry;
    try {
        const std::optional<QRectF> media = boxOf(page.getMediaBox());
        const std::optional<QRectF> crop = boxOf(page.getCropBox());
        // The visible box is where the crop box meets the media box; a crop box outside it or
        // unusable is ignored, and without a usable media box the default is kept.
        if (media && crop && media->intersects(*crop))
            geometry.box = media->intersected(*crop);
        else if (media)
            geometry.box = *media;
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            // Normalised to 0 to 359 and kept only for quarter turns: -90 gives 270, 450 gives 90,
            // 45 gives 0. A non-integer /Rotate keeps the default.
            const long long turn = rotate.getIntValue() % 360;
            const int normal = static_cast<int>(turn < 0 ? turn + 360 : turn);
            geometry.rotation = normal % 90 == 0 ? normal : 0;
        }
    } catch (...) {
        // A damaged page dictionary keeps the defaults.
        qCInfo(scoreReaderLog).noquote()
            << "A page's size could not be read:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
    return geometry;
}

std::vector<PDFStaffSystem> PDFScoreFile::pageSystems(int index, const PDFReadLimits &limits,
                                                      const NoteGlyphReader &notes, std::size_t *contentBytes)
{
    // Zeroed first so an out-of-range index reports no content.
    if (contentBytes)
        *contentBytes = 0;
    if (index < 0 || index >= pageCount())
        return {};
    try {
        QPDFPageObjectHelper &page = m_pages[static_cast<std::size_t>(index)];
        const std::vector<PDFLineSegment> segments = PDFPathReader::segments(page, limits, contentBytes);
        // Each note glyph box is mapped into the page's user space and reduced to its left edge at
        // mid-height; boxes without positive width are skipped, and an empty notes function gives
        // no points.
        return PDFScoreLayout::lazySystems(segments, index, [&]() -> std::vector<QPointF> {
            const PDFPageGeometry geometry = geometryOf(page);
            std::vector<QPointF> points;
            for (const QRectF &glyph : notes ? notes(index) : std::vector<QRectF>{}) {
                const QRectF bounds = geometry.toUserSpace(glyph);
                if (bounds.width() > 0)
                    points.emplace_back(bounds.left(), bounds.center().y());
            }
            return points;
        });
    } catch (...) {
        qCInfo(scoreReaderLog).noquote()
            << "A page's staves could not be read:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
        return {};
    }
}

std::vector<PDFPageGeometry> PDFScoreFile::pages(const QString &path, int maxPages, bool *locked)
{
    // The file lives only for this call; a failed open gives an empty list.
    const PDFScoreFile file(path, maxPages);
    if (locked)
        *locked = file.status() == Status::locked;
    return file.geometries();
}

std::vector<PDFStaffSystem> PDFScoreFile::systems(const QString &path, const PDFReadLimits &limits,
                                                  NoteGlyphReader notes)
{
    if (!notes)
        notes = popplerNoteGlyphs(path);
    PDFScoreFile file(path, limits.maxPages);
    return PDFScoreLayout::documentSystems(file.pageCount(), limits,
                                           [&](int page, const PDFReadLimits &pageLimits, std::size_t) {
                                               PDFScoreLayout::PageRead read;
                                               read.systems = file.pageSystems(page, pageLimits, notes,
                                                                               &read.contentBytes);
                                               return read;
                                           })
        .systems;
}

std::vector<QRectF> PDFScoreFile::noteGlyphs(Poppler::Page &page)
{
    std::vector<QRectF> glyphs;
    // Every UTF-16 unit of every text box is tested, and the same index selects its box from
    // charBoundingBox.
    for (const std::unique_ptr<Poppler::TextBox> &box : page.textList()) {
        const QString text = box->text();
        for (qsizetype i = 0; i < text.size(); ++i)
            if (PDFScoreLayout::isNoteOrRest(text[i].unicode()))
                glyphs.push_back(box->charBoundingBox(static_cast<int>(i)));
    }
    return glyphs;
}

PDFScoreFile::NoteGlyphReader PDFScoreFile::popplerNoteGlyphs(const QString &path)
{
    // Shared state lets every copy of the returned function use one document, loaded at the first
    // call.
    auto document = std::make_shared<std::unique_ptr<Poppler::Document>>();
    auto opened = std::make_shared<bool>(false);
    return [path, document, opened](int index) -> std::vector<QRectF> {
        if (!*opened) {
            *opened = true;
            *document = Poppler::Document::load(path);
        }
        Poppler::Document *text = document->get();
        // A locked document or a page index past its end gives no glyphs.
        if (!text || text->isLocked() || index >= text->numPages())
            return {};
        const std::unique_ptr<Poppler::Page> page = text->page(index);
        return page ? noteGlyphs(*page) : std::vector<QRectF>{};
    };
}

} // namespace brisola
