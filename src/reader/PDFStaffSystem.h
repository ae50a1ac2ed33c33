#pragma once

#include <cstddef>
#include <vector>

namespace brisola {

// One staff system found on a page, in page points with y up.
struct PDFStaffSystem {
    int pageIndex = 0;
    double bottom = 0;              // lower end of the barlines, on a half-point grid
    double top = 0;                 // upper end, on a half-point grid; always above bottom
    double left = 0;                // where the staff lines begin
    std::vector<double> barlines{}; // ascending, at least one
    std::vector<double> noteXs{};   // left edges of noteheads and rests near the system, ascending

    double height() const { return top - bottom; }
    // What the system takes in memory: the record and its two lists.
    std::size_t heldBytes() const
    {
        return sizeof(PDFStaffSystem) + (barlines.capacity() + noteXs.capacity()) * sizeof(double);
    }

    friend bool operator==(const PDFStaffSystem &, const PDFStaffSystem &) = default;
};

} // namespace brisola
