#include "reader/PDFScoreLayout.h"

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
                                        const std::function<std::vector<QPointF>()> &readNotes)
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

std::vector<PDFStaffSystem> lazySystems(const std::vector<PDFLineSegment> &segments, int pageIndex,
                                        const std::function<std::vector<QPointF>()> &readNotes)
{
    return pageSystems(segments, pageIndex, readNotes);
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

} // namespace brisola::PDFScoreLayout
