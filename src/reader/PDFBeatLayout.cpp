/*
 * Places each chart beat as a box on a PDF page by walking the staff systems in order and giving
 * each barline interval to the next measure, where a measure is a run of adjacent beats with the
 * same measure ID. Beats take the detected note positions when the counts match, else even onsets
 * from the first note (or interval start) to the barline.
 */
#include "reader/PDFBeatLayout.h"

#include "core/UuidText.h"

#include <algorithm>
#include <unordered_set>

namespace brisola::PDFBeatLayout {

std::vector<double> evenOnsets(double a, double b, int count)
{
    // Counts below 2 give one onset at a; for example a=0, b=100, count 4 gives 0, 25, 50, 75.
    const int n = count < 2 ? 1 : count;
    std::vector<double> onsets;
    onsets.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        onsets.push_back(a + (b - a) / n * j);
    return onsets;
}

std::vector<PDFBeatLocation> locations(const std::vector<PDFStaffSystem> &systems,
                                       const std::vector<ResolvedChartBeat> &beats)
{
    std::vector<std::vector<const ResolvedChartBeat *>> measures;
    for (const ResolvedChartBeat &beat : beats) {
        // Only adjacent beats merge, so a measure ID that comes back later opens a new measure.
        if (measures.empty() || measures.back().back()->measureID != beat.measureID)
            measures.emplace_back();
        measures.back().push_back(&beat);
    }
    std::vector<PDFBeatLocation> result;
    std::unordered_set<QUuid> placed;
    std::size_t m = 0;
    for (const PDFStaffSystem &system : systems) {
        // Staff height, at least 1, so a flat or inverted system still gets a usable box.
        const double h = system.top - system.bottom > 1 ? system.top - system.bottom : 1.0;
        const double height = 2.5 * h;
        // The box runs from 0.75 staff heights below the bottom line to 0.75 above the top line.
        const double y = system.bottom - 0.75 * h;
        // A barline within the barline merge distance of the staff start opens the system
        // (engravers draw one there): the first measure starts after it instead of inside it.
        const double opening = 1.5 * (system.top - system.bottom) / 4;
        double x0 = system.left;
        for (double x1 : system.barlines) {
            // Once every measure is placed, the remaining barlines and systems are left unused.
            if (m >= measures.size())
                return result;
            if (x1 - x0 <= opening) {
                x0 = std::max(x0, x1);
                continue;
            }
            const auto &measure = measures[m];
            const int n = static_cast<int>(measure.size());
            // The notes are in ascending order: a measure looks up its own.
            std::vector<double> onsets(std::lower_bound(system.noteXs.begin(), system.noteXs.end(), x0),
                                       std::lower_bound(system.noteXs.begin(), system.noteXs.end(), x1));
            if (static_cast<int>(onsets.size()) != n)
                onsets = evenOnsets(onsets.empty() ? x0 : onsets.front(), x1, n);
            for (std::size_t j = 0; j < measure.size(); ++j) {
                const double u = onsets[j];
                const double v = j + 1 < onsets.size() ? onsets[j + 1] : x1;
                const double width = v - u > 1 ? v - u : 1.0;
                if (placed.insert(measure[j]->id).second)
                    result.push_back({measure[j]->id, system.pageIndex, QRectF(u, y, width, height)});
            }
            ++m;
            x0 = x1;
        }
    }
    return result;
}

} // namespace brisola::PDFBeatLayout
