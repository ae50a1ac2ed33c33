#pragma once

#include <vector>

class QPDF;
class QPDFPageObjectHelper;

namespace brisola {

// The leaves of a PDF's page tree in reading order, at most maxPages of them, walked without
// building the whole tree: a document of a hundred thousand pages costs only what is taken.
// Nodes met twice (a cycle) are skipped. Throws what qpdf throws for a damaged file.
namespace PDFPageTree {

std::vector<QPDFPageObjectHelper> firstPages(QPDF &pdf, int maxPages);

} // namespace PDFPageTree
} // namespace brisola
