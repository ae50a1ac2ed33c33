#pragma once

#include <cstddef>

namespace brisola {

// How much of a PDF the reader takes in. An engraved page has a few thousand operators in a few
// tens of kilobytes, and its staves and notes take a few kilobytes; a page past any per-page cap
// counts as having no staff, and pages past maxPages are neither shown nor read. Past the
// document's time or one of its budgets, the pages not yet read for staves have none.
struct PDFReadLimits {
    int maxPages = 2000;
    std::size_t maxPageContentBytes = std::size_t{1} << 20;      // decoded content of one page
    std::size_t maxDocumentContentBytes = std::size_t{16} << 20; // decoded content of all pages read
    std::size_t maxDocumentStaffBytes = std::size_t{4} << 20;    // staves and notes kept of all pages
    std::size_t maxOperators = 100'000;                          // per page
    std::size_t maxSegments = 50'000;                            // per page
    std::size_t maxSaveDepth = 1000;                             // nested "q" on one page
    int maxDocumentMilliseconds = 60'000;                        // reading one version of a file

    friend bool operator==(const PDFReadLimits &, const PDFReadLimits &) = default;
};

} // namespace brisola
