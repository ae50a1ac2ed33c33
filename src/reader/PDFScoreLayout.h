#pragma once

#include "reader/PDFLineSegment.h"
#include "reader/PDFReadLimits.h"
#include "reader/PDFStaffSystem.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace brisola {

// Finds the staff systems of an engraved score from its pages' stroked lines and the music-font
// glyphs of its text layer. Stateless; never throws: damaged input only gives fewer systems.
namespace PDFScoreLayout {

// The boxes of one page's notehead and rest glyphs, in displayed-page points (origin top left).
using NoteGlyphReader = std::function<std::vector<QRectF>(int pageIndex)>;

// Whether a UTF-16 unit is a SMuFL notehead or rest.
constexpr bool isNoteOrRest(char16_t unit)
{
    return (unit >= 0xE0A0 && unit <= 0xE10F) || (unit >= 0xE4E0 && unit <= 0xE4FF);
}

// The note glyphs of a page read with poppler in this process.
NoteGlyphReader inProcessNoteGlyphs(const QString &pdfPath);

// Every page's systems, pages in order and each page from the top down, keeping only systems of
// the document's most common height. Only what the limits allow is read; a page past them has no
// systems. The text layer is read only on pages with barlines, through `notes` (default: poppler
// in this process).
std::vector<PDFStaffSystem> systems(const QString &pdfPath, const PDFReadLimits &limits = {},
                                    NoteGlyphReader notes = {});

// The unfiltered systems of one page from its segments and its notehead and rest positions.
std::vector<PDFStaffSystem> systems(const std::vector<PDFLineSegment> &segments,
                                    const std::vector<QPointF> &notes, int pageIndex);

// Keeps the systems whose height is within 0.6 points of the most common one.
std::vector<PDFStaffSystem> commonHeightOnly(std::vector<PDFStaffSystem> systems);

} // namespace PDFScoreLayout
} // namespace brisola
