#pragma once

#include "reader/PDFLineSegment.h"
#include "reader/PDFReadLimits.h"
#include "reader/PDFStaffSystem.h"

#include <QPointF>

#include <cstddef>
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
// rest positions (user space). A note belongs to every system it lies strictly within one system
// height of, below or above, so a note between two systems belongs to both.
std::vector<PDFStaffSystem> systems(const std::vector<PDFLineSegment> &segments,
                                    const std::vector<QPointF> &notes, int pageIndex);
// The same, asking for the notes only when the page has barlines.
std::vector<PDFStaffSystem> lazySystems(const std::vector<PDFLineSegment> &segments, int pageIndex,
                                        const std::function<std::vector<QPointF>()> &readNotes);

// Keeps the systems whose height is within 0.6 points of the most common one.
std::vector<PDFStaffSystem> commonHeightOnly(std::vector<PDFStaffSystem> systems);

// One page's systems as a reader got them.
struct PageRead {
    std::vector<PDFStaffSystem> systems{};
    std::size_t contentBytes = 0; // decoded content of the page
    bool pastBudget = false;      // its systems did not fit in what was left of the document's budget
};
// Reads one page within `pageLimits`, its systems within `staffBytesLeft` bytes.
using PageReader =
    std::function<PageRead(int page, const PDFReadLimits &pageLimits, std::size_t staffBytesLeft)>;

// The systems of a document that are kept, and whether every page was read for them.
struct DocumentSystems {
    std::vector<PDFStaffSystem> systems{};
    bool complete = true;
};

// Reads the first pageCount pages (at most maxPages) in order and keeps the systems of the common
// height. Stops, incomplete, once the document's content or staves budget is spent or `stopped`
// says so (its time is up); a page whose systems do not fit the staves left is not kept.
DocumentSystems documentSystems(int pageCount, const PDFReadLimits &limits, const PageReader &readPage,
                                const std::function<bool()> &stopped = {});

} // namespace PDFScoreLayout
} // namespace brisola
