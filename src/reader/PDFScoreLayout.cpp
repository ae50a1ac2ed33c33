/*
 * Turns one page's stroked line segments into staff systems, and gathers a document's systems page
 * by page. pageSystems keeps finite strokes and takes the median width of the long near-horizontal
 * ones. It groups the near-vertical strokes thicker than 1.6 times that median by their
 * half-point-rounded ends, and systemOf makes one system from each group. The systems are ordered
 * top down, and only then are the notes read and swept into them by assignNotes. documentSystems
 * calls a page reader in page order, charging each page against the document's content and staff
 * budgets, and commonHeightOnly then drops systems of an uncommon height.
 */
#include "reader/PDFScoreLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

namespace brisola::PDFScoreLayout {

namespace {

bool finite(const PDFLineSegment &s)
{
    return std::isfinite(s.from.x()) && std::isfinite(s.from.y()) && std::isfinite(s.to.x()) &&
           std::isfinite(s.to.y()) && std::isfinite(s.width);
}

// Snaps to the nearest multiple of a half, so barline ends that differ only slightly share one
// key: 100.26 gives round(200.52) / 2 = 100.5, and 100.2 gives 100.
double halfPoint(double v)
{
    return std::round(2 * v) / 2; // halves away from zero
}

PDFStaffSystem systemOf(double bottom, double top, std::vector<double> xs,
                        const std::vector<const PDFLineSegment *> &horizontals, int pageIndex)
{
    const double h = top - bottom;
    // A quarter of the system's height sets both tolerances below: with bottom 100 and top 140 it
    // is 10.
    const double space = h / 4;
    PDFStaffSystem system;
    system.pageIndex = pageIndex;
    system.bottom = bottom;
    system.top = top;
    std::sort(xs.begin(), xs.end());
    bool found = false;
    for (const PDFLineSegment *line : horizontals) {
        // Only horizontals starting within half a space of the bottom count, 95 to 105 in that
        // example; the system's left is the least x among their ends.
        if (std::fabs(line->from.y() - bottom) < space / 2) {
            const double x = std::min(line->from.x(), line->to.x());
            system.left = found ? std::min(system.left, x) : x;
            found = true;
        }
    }
    if (!found)
        system.left = xs.front();
    // An x is kept only if it lies more than 1.5 spaces right of the last kept barline, so 50, 52
    // and 300 with a space of 10 keep 50 and 300.
    for (double x : xs)
        if (system.barlines.empty() || x - system.barlines.back() > 1.5 * space)
            system.barlines.push_back(x);
    return system;
}

// Gives each note to every system whose band, one system height below and above it, holds the
// note. Notes and band edges are swept upwards together, so a note costs the systems holding it,
// not all of a page's.
void assignNotes(std::vector<PDFStaffSystem> &systems, const std::vector<QPointF> &notes)
{
    if (systems.empty())
        return;
    // A band runs from one height below the bottom to one height above the top: bottom 100 and top
    // 140 give 60 to 180.
    const auto low = [&](std::size_t i) { return systems[i].bottom - systems[i].height(); };
    const auto high = [&](std::size_t i) { return systems[i].top + systems[i].height(); };
    std::vector<std::size_t> byLow(systems.size());
    std::iota(byLow.begin(), byLow.end(), std::size_t{0});
    std::vector<std::size_t> byHigh = byLow;
    std::sort(byLow.begin(), byLow.end(), [&](std::size_t a, std::size_t b) { return low(a) < low(b); });
    std::sort(byHigh.begin(), byHigh.end(), [&](std::size_t a, std::size_t b) { return high(a) < high(b); });
    std::vector<const QPointF *> rising;
    rising.reserve(notes.size());
    for (const QPointF &note : notes)
        if (std::isfinite(note.x()) && std::isfinite(note.y()))
            rising.push_back(&note);
    std::sort(rising.begin(), rising.end(),
              [](const QPointF *a, const QPointF *b) { return a->y() < b->y(); });

    // The systems whose band holds the current y, and where each stands in that list.
    constexpr std::size_t none = SIZE_MAX;
    std::vector<std::size_t> holding;
    std::vector<std::size_t> slot(systems.size(), none);
    auto nextLow = byLow.begin();
    auto nextHigh = byHigh.begin();
    for (const QPointF *note : rising) {
        const double y = note->y();
        // Opens every band whose lower edge lies strictly below y, so a note exactly on a lower
        // edge stays outside it.
        for (; nextLow != byLow.end() && low(*nextLow) < y; ++nextLow) {
            slot[*nextLow] = holding.size();
            holding.push_back(*nextLow);
        }
        // A band holds nothing from its upper edge up; one that ends here began below, so it is listed.
        for (; nextHigh != byHigh.end() && high(*nextHigh) <= y; ++nextHigh) {
            // Swap-removal: the last listed system takes the closing one's place and its slot is
            // updated, so closing costs the same wherever the band stands in the list.
            const std::size_t at = slot[*nextHigh];
            holding[at] = holding.back();
            slot[holding[at]] = at;
            holding.pop_back();
            slot[*nextHigh] = none;
        }
        for (std::size_t i : holding)
            systems[i].noteXs.push_back(note->x());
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
        // A horizontal rises less than 0.4 over more than 20 across; only these give the width
        // median and the systems' left edges.
        if (std::fabs(s.from.y() - s.to.y()) < 0.4 && std::fabs(s.to.x() - s.from.x()) > 20)
            horizontals.push_back(&s);
    }
    if (horizontals.empty())
        return {};
    std::vector<double> widths;
    for (const PDFLineSegment *line : horizontals)
        widths.push_back(line->width);
    std::sort(widths.begin(), widths.end());
    // The upper median for an even count: widths 1, 2, 3 and 4 give widths[2] = 3.
    const double median = widths[widths.size() / 2];

    std::map<std::pair<double, double>, std::vector<double>> extents;
    for (const PDFLineSegment *s : strokes) {
        // A barline stroke drifts less than 0.6 sideways and is more than 1.6 times the median
        // wide: with a median of 0.5, wider than 0.8.
        if (!(std::fabs(s->from.x() - s->to.x()) < 0.6 && s->width > 1.6 * median))
            continue;
        const double bottom = halfPoint(std::min(s->from.y(), s->to.y()));
        const double top = halfPoint(std::max(s->from.y(), s->to.y()));
        // Strokes no taller than the median width are dropped; the exact rounded pair is the key,
        // so strokes form one system only when both their ends match.
        if (top - bottom > median)
            extents[{bottom, top}].push_back(std::min(s->from.x(), s->to.x()));
    }
    if (extents.empty())
        return {};
    std::vector<PDFStaffSystem> systems;
    for (auto &[extent, xs] : extents)
        systems.push_back(systemOf(extent.first, extent.second, std::move(xs), horizontals, pageIndex));
    // Bottom descending puts the highest system first, since y grows upwards; equal bottoms keep
    // the map's order, the lower top first.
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
    // Kept only when strictly within 0.6 of the mode: with mode 40, a height of 39.5 stays and
    // 39.4 goes.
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
        // The page gets the document's limits, its content cap lowered to what the document has
        // left: a document cap of 100 with 70 read and a page cap of 50 gives 30.
        PDFReadLimits pageLimits = limits;
        const std::size_t contentLeft = limits.maxDocumentContentBytes - contentRead;
        pageLimits.maxPageContentBytes = std::min(limits.maxPageContentBytes, contentLeft);
        PageRead read = readPage(page, pageLimits, limits.maxDocumentStaffBytes - held);
        // At most the page's cap is counted, so contentRead never passes the document cap and the
        // subtraction above cannot wrap.
        contentRead += std::min(read.contentBytes, pageLimits.maxPageContentBytes);
        std::size_t pageHeld = 0;
        for (const PDFStaffSystem &system : read.systems)
            pageHeld += system.heldBytes();
        // A page cut short by what was left of the document's content, or whose staves do not fit
        // what is left of their budget, ends the reading.
        const bool contentSpent = pageLimits.maxPageContentBytes < limits.maxPageContentBytes &&
                                  read.contentBytes > pageLimits.maxPageContentBytes;
        // A page that ends the reading is dropped whole; none of its systems are added.
        if (read.pastBudget || contentSpent || pageHeld > limits.maxDocumentStaffBytes - held) {
            document.complete = false;
            break;
        }
        held += pageHeld;
        document.systems.insert(document.systems.end(), std::make_move_iterator(read.systems.begin()),
                                std::make_move_iterator(read.systems.end()));
    }
    // The common height is found over all kept pages together, also when the reading stopped
    // early.
    document.systems = commonHeightOnly(std::move(document.systems));
    return document;
}

} // namespace brisola::PDFScoreLayout
