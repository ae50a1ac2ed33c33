#include "reader/PDFScoreLayout.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"

#include "reader/PDFPageGeometry.h"
#include "reader/PDFPageTree.h"
#include "reader/PDFPathReader.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace brisola::PDFScoreLayout {

namespace {

bool finite(const PDFLineSegment &s)
{
    return std::isfinite(s.from.x()) && std::isfinite(s.from.y()) && std::isfinite(s.to.x()) &&
           std::isfinite(s.to.y()) && std::isfinite(s.width);
}

double halfPoint(double v)
{
    return std::round(2 * v) / 2; // halves away from zero
}

PDFStaffSystem systemOf(double bottom, double top, std::vector<double> xs,
                        const std::vector<const PDFLineSegment *> &horizontals,
                        const std::vector<QPointF> &notes, int pageIndex)
{
    const double h = top - bottom;
    const double space = h / 4;
    PDFStaffSystem system;
    system.pageIndex = pageIndex;
    system.bottom = bottom;
    system.top = top;
    std::sort(xs.begin(), xs.end());
    bool found = false;
    for (const PDFLineSegment *line : horizontals) {
        if (std::fabs(line->from.y() - bottom) < space / 2) {
            const double x = std::min(line->from.x(), line->to.x());
            system.left = found ? std::min(system.left, x) : x;
            found = true;
        }
    }
    if (!found)
        system.left = xs.front();
    for (double x : xs)
        if (system.barlines.empty() || x - system.barlines.back() > 1.5 * space)
            system.barlines.push_back(x);
    for (const QPointF &note : notes)
        if (note.y() > bottom - h && note.y() < top + h)
            system.noteXs.push_back(note.x());
    std::sort(system.noteXs.begin(), system.noteXs.end());
    return system;
}

std::vector<PDFStaffSystem> pageSystems(const std::vector<PDFLineSegment> &segments, int pageIndex,
                                        const auto &readNotes)
{
    std::vector<const PDFLineSegment *> strokes;
    std::vector<const PDFLineSegment *> horizontals;
    for (const PDFLineSegment &s : segments) {
        if (!s.isStroke || !finite(s))
            continue;
        strokes.push_back(&s);
        if (std::fabs(s.from.y() - s.to.y()) < 0.4 && std::fabs(s.to.x() - s.from.x()) > 20)
            horizontals.push_back(&s);
    }
    if (horizontals.empty())
        return {};
    std::vector<double> widths;
    for (const PDFLineSegment *line : horizontals)
        widths.push_back(line->width);
    std::sort(widths.begin(), widths.end());
    const double median = widths[widths.size() / 2];

    std::map<std::pair<double, double>, std::vector<double>> extents;
    for (const PDFLineSegment *s : strokes) {
        if (!(std::fabs(s->from.x() - s->to.x()) < 0.6 && s->width > 1.6 * median))
            continue;
        const double bottom = halfPoint(std::min(s->from.y(), s->to.y()));
        const double top = halfPoint(std::max(s->from.y(), s->to.y()));
        if (top - bottom > median)
            extents[{bottom, top}].push_back(std::min(s->from.x(), s->to.x()));
    }
    if (extents.empty())
        return {};
    const std::vector<QPointF> notes = readNotes();
    std::vector<PDFStaffSystem> systems;
    for (auto &[extent, xs] : extents)
        systems.push_back(
            systemOf(extent.first, extent.second, std::move(xs), horizontals, notes, pageIndex));
    std::stable_sort(systems.begin(), systems.end(),
                     [](const PDFStaffSystem &a, const PDFStaffSystem &b) { return a.bottom > b.bottom; });
    return systems;
}

} // namespace

std::vector<PDFStaffSystem> systems(const std::vector<PDFLineSegment> &segments,
                                    const std::vector<QPointF> &notes, int pageIndex)
{
    return pageSystems(segments, pageIndex, [&notes] { return notes; });
}

std::vector<PDFStaffSystem> commonHeightOnly(std::vector<PDFStaffSystem> systems)
{
    if (systems.empty())
        return systems;
    auto heightOf = [](const PDFStaffSystem &s) { return s.top - s.bottom > 1 ? s.top - s.bottom : 1.0; };
    std::map<double, int> counts;
    for (const PDFStaffSystem &s : systems)
        ++counts[halfPoint(heightOf(s))];
    double mode = counts.begin()->first;
    int best = 0;
    for (const auto &[key, count] : counts) // ascending keys: a later equal count is the larger key
        if (count >= best) {
            best = count;
            mode = key;
        }
    std::erase_if(systems, [&](const PDFStaffSystem &s) { return !(std::fabs(heightOf(s) - mode) < 0.6); });
    return systems;
}

NoteGlyphReader inProcessNoteGlyphs(const QString &pdfPath)
{
    auto document = std::make_shared<std::unique_ptr<Poppler::Document>>();
    auto opened = std::make_shared<bool>(false);
    return [pdfPath, document, opened](int index) -> std::vector<QRectF> {
        if (!*opened) {
            *opened = true;
            *document = Poppler::Document::load(pdfPath);
        }
        Poppler::Document *text = document->get();
        if (!text || text->isLocked() || index >= text->numPages())
            return {};
        std::unique_ptr<Poppler::Page> page = text->page(index);
        if (!page)
            return {};
        std::vector<QRectF> glyphs;
        for (const std::unique_ptr<Poppler::TextBox> &box : page->textList()) {
            const QString string = box->text();
            for (qsizetype i = 0; i < string.size(); ++i)
                if (isNoteOrRest(string[i].unicode()))
                    glyphs.push_back(box->charBoundingBox(static_cast<int>(i)));
        }
        return glyphs;
    };
}

std::vector<PDFStaffSystem> systems(const QString &pdfPath, const PDFReadLimits &limits,
                                    NoteGlyphReader notes)
{
    if (!notes)
        notes = inProcessNoteGlyphs(pdfPath);
    std::vector<PDFStaffSystem> found;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(pdfPath).constData());
        std::vector<QPDFPageObjectHelper> pages = PDFPageTree::firstPages(pdf, limits.maxPages);
        std::size_t contentRead = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Past the document's budget the remaining pages are not read at all.
            if (contentRead >= limits.maxDocumentContentBytes)
                break;
            PDFReadLimits pageLimits = limits;
            pageLimits.maxPageContentBytes =
                std::min(limits.maxPageContentBytes, limits.maxDocumentContentBytes - contentRead);
            std::size_t bytes = 0;
            const int index = static_cast<int>(i);
            const std::vector<PDFLineSegment> segments =
                PDFPathReader::segments(pages[i], pageLimits, &bytes);
            contentRead += std::min(bytes, pageLimits.maxPageContentBytes);
            auto readNotes = [&]() -> std::vector<QPointF> {
                const PDFPageGeometry geometry = PDFPageGeometry::of(pages[i]);
                std::vector<QPointF> points;
                for (const QRectF &glyph : notes(index)) {
                    const QRectF bounds = geometry.toUserSpace(glyph);
                    if (bounds.width() > 0)
                        points.emplace_back(bounds.left(), bounds.center().y());
                }
                return points;
            };
            std::vector<PDFStaffSystem> page = pageSystems(segments, index, readNotes);
            found.insert(found.end(), std::make_move_iterator(page.begin()),
                         std::make_move_iterator(page.end()));
        }
    } catch (...) {
        // A file that stops being readable part way keeps the pages read so far.
        qCInfo(scoreReaderLog).noquote()
            << "The score stopped being readable after" << found.size()
            << "staves:" << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
    return commonHeightOnly(std::move(found));
}

} // namespace brisola::PDFScoreLayout
