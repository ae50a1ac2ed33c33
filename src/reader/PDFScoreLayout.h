#pragma once

#include "reader/PDFLineSegment.h"
#include "reader/PDFStaffSystem.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace brisola {

// Finds the staff systems of an engraved score from its pages' stroked lines and the music-font
// glyphs of its text layer. Stateless; never throws: damaged input only gives fewer systems.
namespace PDFScoreLayout {

// Every page's systems, pages in order and each page from the top down, keeping only systems of
// the document's most common height.
std::vector<PDFStaffSystem> systems(const QString &pdfPath);

// The unfiltered systems of one page from its segments and its notehead and rest positions.
std::vector<PDFStaffSystem> systems(const std::vector<PDFLineSegment> &segments,
                                    const std::vector<QPointF> &notes, int pageIndex);

// Keeps the systems whose height is within 0.6 points of the most common one.
std::vector<PDFStaffSystem> commonHeightOnly(std::vector<PDFStaffSystem> systems);

} // namespace PDFScoreLayout
} // namespace brisola
