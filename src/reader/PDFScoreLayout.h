#pragma once

#include "reader/PDFLineSegment.h"
#include "reader/PDFStaffSystem.h"

#include <QPointF>

#include <functional>
#include <vector>

namespace brisola {

// Finds the staff systems of an engraved score from its pages' stroked lines and the music-font
// glyphs of its text layer (PDFScoreFile reads both from a file). Stateless; never throws: damaged
// input only gives fewer systems.
namespace PDFScoreLayout {

// Whether a UTF-16 unit is a SMuFL notehead or rest.
constexpr bool isNoteOrRest(char16_t unit)
{
    return (unit >= 0xE0A0 && unit <= 0xE10F) || (unit >= 0xE4E0 && unit <= 0xE4FF);
}

// The unfiltered systems of one page, from the top down, from its segments and its notehead and
// rest positions (user space). Each note belongs to one system: the one holding it, else the
// nearest within one system height; between equally near ones, the one whose middle is nearest,
// then the upper.
std::vector<PDFStaffSystem> systems(const std::vector<PDFLineSegment> &segments,
                                    const std::vector<QPointF> &notes, int pageIndex);
// The same, asking for the notes only when the page has barlines.
std::vector<PDFStaffSystem> lazySystems(const std::vector<PDFLineSegment> &segments, int pageIndex,
                                        const std::function<std::vector<QPointF>()> &readNotes);

// Keeps the systems whose height is within 0.6 points of the most common one.
std::vector<PDFStaffSystem> commonHeightOnly(std::vector<PDFStaffSystem> systems);

} // namespace PDFScoreLayout
} // namespace brisola
