#pragma once

#include "reader/PDFPageGeometry.h"
#include "reader/PDFReadLimits.h"
#include "reader/PDFStaffSystem.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPDF;
class QPDFPageObjectHelper;
namespace Poppler {
class Page;
}

namespace brisola {

// A PDF file parsed with qpdf in the calling process: its page geometry and, page by page, its
// staff systems. Parsing a file decodes parts of it without a bound on memory (a compressed object
// stream is inflated whole), so only the PDF page helper and tests use this; the application
// reads every PDF through PDFPageRenderer.
class PDFScoreFile {
public:
    // tooLarge: memory ran out while opening it.
    enum class Status { ok, locked, unreadable, tooLarge };

    // The boxes of one page's notehead and rest glyphs, in displayed-page points (origin top left).
    using NoteGlyphReader = std::function<std::vector<QRectF>(int pageIndex)>;

    // Opens the file and finds its first maxPages pages; never throws.
    PDFScoreFile(const QString &path, int maxPages);
    ~PDFScoreFile();
    PDFScoreFile(const PDFScoreFile &) = delete;
    PDFScoreFile &operator=(const PDFScoreFile &) = delete;

    Status status() const { return m_status; }
    int pageCount() const;
    std::vector<PDFPageGeometry> geometries() const;

    // The unfiltered systems of one page, read within the limits (a page past one has none). The
    // text layer is read only on pages with barlines. `contentBytes` receives the decoded content's
    // size. Never throws.
    std::vector<PDFStaffSystem> pageSystems(int index, const PDFReadLimits &limits,
                                            const NoteGlyphReader &notes,
                                            std::size_t *contentBytes = nullptr);

    // The geometry of one page; a page with no usable box gets US Letter at the origin.
    static PDFPageGeometry geometryOf(QPDFPageObjectHelper &page);
    // The first maxPages pages of a file, in order; empty when it cannot be read as a PDF.
    // `locked`, when given, tells whether it could not be read for want of a password.
    static std::vector<PDFPageGeometry> pages(const QString &path, int maxPages = PDFReadLimits{}.maxPages,
                                              bool *locked = nullptr);
    // Every page's systems as PDFScoreLayout keeps them, within the document's budgets; the text
    // layer through `notes` (default: poppler in this process).
    static std::vector<PDFStaffSystem> systems(const QString &path, const PDFReadLimits &limits = {},
                                               NoteGlyphReader notes = {});
    // The note glyphs of a page read with poppler in this process.
    static NoteGlyphReader popplerNoteGlyphs(const QString &path);
    // The boxes of a poppler page's notehead and rest glyphs, in text order.
    static std::vector<QRectF> noteGlyphs(Poppler::Page &page);

private:
    Status m_status = Status::unreadable;
    std::unique_ptr<QPDF> m_pdf;
    std::vector<QPDFPageObjectHelper> m_pages;
};

} // namespace brisola
