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
                        const std::vector<const PDFLineSegment *> &horizontals, int pageIndex)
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
    return system;
}

// Gives each note to its one system (see systems()). The systems are looked at from the note's y
// outwards by their middles, so a note costs the systems within reach of it, not all of a page's.
void assignNotes(std::vector<PDFStaffSystem> &systems, const std::vector<QPointF> &notes)
{
    if (systems.empty())
        return;
    std::vector<std::size_t> order(systems.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto middle = [&](std::size_t i) { return (systems[i].bottom + systems[i].top) / 2; };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return middle(a) < middle(b); });
    std::vector<double> middles;
    middles.reserve(order.size());
    double tallest = 0;
    for (std::size_t i : order) {
        middles.push_back(middle(i));
        tallest = std::max(tallest, systems[i].height());
    }
    for (const QPointF &note : notes) {
        const double y = note.y();
        if (!std::isfinite(y) || !std::isfinite(note.x()))
            continue;
        // below: the next system under the note by middle; above: the next one over it.
        auto above = std::lower_bound(middles.begin(), middles.end(), y);
        auto below = above;
        std::size_t best = systems.size();
        double bestGap = 0, bestDistance = 0;
        while (below != middles.begin() || above != middles.end()) {
            const bool takeBelow =
                above == middles.end() || (below != middles.begin() && y - *(below - 1) <= *above - y);
            const auto at = takeBelow ? --below : above++;
            const double distance = std::fabs(*at - y);
            // A system's band reaches one and a half heights from its middle, and no system farther
            // out can be nearer than the best one found.
            if (distance >= 1.5 * tallest || (best < systems.size() && distance - tallest / 2 > bestGap))
                break;
            const std::size_t i = order[static_cast<std::size_t>(at - middles.begin())];
            const PDFStaffSystem &system = systems[i];
            const double h = system.height();
            if (!(y > system.bottom - h && y < system.top + h))
                continue;
            const double gap = std::max({system.bottom - y, 0.0, y - system.top});
            if (best == systems.size() || gap < bestGap ||
                (gap == bestGap && (distance < bestDistance || (distance == bestDistance && i < best)))) {
                best = i;
                bestGap = gap;
                bestDistance = distance;
            }
        }
        if (best < systems.size())
            systems[best].noteXs.push_back(note.x());
    }
    for (PDFStaffSystem &system : systems) {
        std::sort(system.noteXs.begin(), system.noteXs.end());
        system.noteXs.shrink_to_fit();
    }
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
    std::vector<PDFStaffSystem> systems;
    for (auto &[extent, xs] : extents)
        systems.push_back(systemOf(extent.first, extent.second, std::move(xs), horizontals, pageIndex));
    std::stable_sort(systems.begin(), systems.end(),
                     [](const PDFStaffSystem &a, const PDFStaffSystem &b) { return a.bottom > b.bottom; });
    assignNotes(systems, readNotes());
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

DocumentSystems documentSystems(int pageCount, const PDFReadLimits &limits, const PageReader &readPage,
                                const std::function<bool()> &stopped)
{
    DocumentSystems document;
    std::size_t contentRead = 0;
    std::size_t held = 0;
    for (int page = 0; page < std::min(pageCount, limits.maxPages); ++page) {
        if (contentRead >= limits.maxDocumentContentBytes || held >= limits.maxDocumentStaffBytes ||
            (stopped && stopped())) {
            document.complete = false;
            break;
        }
        PDFReadLimits pageLimits = limits;
        const std::size_t contentLeft = limits.maxDocumentContentBytes - contentRead;
        pageLimits.maxPageContentBytes = std::min(limits.maxPageContentBytes, contentLeft);
        PageRead read = readPage(page, pageLimits, limits.maxDocumentStaffBytes - held);
        contentRead += std::min(read.contentBytes, pageLimits.maxPageContentBytes);
        std::size_t pageHeld = 0;
        for (const PDFStaffSystem &system : read.systems)
            pageHeld += system.heldBytes();
        // A page cut short by what was left of the document's content, or whose staves do not fit
        // what is left of their budget, ends the reading.
        const bool contentSpent = pageLimits.maxPageContentBytes < limits.maxPageContentBytes &&
                                  read.contentBytes > pageLimits.maxPageContentBytes;
        if (read.pastBudget || contentSpent || pageHeld > limits.maxDocumentStaffBytes - held) {
            document.complete = false;
            break;
        }
        held += pageHeld;
        document.systems.insert(document.systems.end(), std::make_move_iterator(read.systems.begin()),
                                std::make_move_iterator(read.systems.end()));
    }
    document.systems = commonHeightOnly(std::move(document.systems));
    return document;
}

} // namespace brisola::PDFScoreLayout
