#pragma once

#include "chart/ChartDocument.h"
#include "reader/PDFBeatLocation.h"
#include "reader/PDFStaffSystem.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <cmath>
#include <optional>
#include <vector>

namespace brisola {

// Gives every beat of a chart a box on the score: measures fill the systems' barline intervals in
// reading order; beats sit on the detected notes when their count matches, else evenly.
namespace PDFBeatLayout {

// Boxes in beat order, at most one per beat id (a repeated id keeps its first box only).
std::vector<PDFBeatLocation> locations(const std::vector<PDFStaffSystem> &systems,
                                       const std::vector<ResolvedChartBeat> &beats);

// n onsets from a towards b, one step apart, the last a step before b (n below 2 counts as 1).
std::vector<double> evenOnsets(double a, double b, int count);

// Whether the point lies in the box, its left and lower edges included, right and upper excluded.
inline bool boxContains(const QRectF &box, QPointF p)
{
    const QRectF r = box.normalized();
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The beat of the first box on that page that holds the point, or nothing.
template <typename Locations>
std::optional<QUuid> beatID(QPointF point, int pageIndex, const Locations &locations)
{
    for (const PDFBeatLocation &location : locations)
        if (location.pageIndex == pageIndex && boxContains(location.bounds, point))
            return location.beatID;
    return std::nullopt;
}

// The box on that page whose left-edge middle is nearest to the rectangle's lower left corner;
// the first of equal distances wins.
template <typename Locations>
std::optional<PDFBeatLocation> anchor(const QRectF &rect, int pageIndex, const Locations &locations)
{
    const QRectF from = rect.normalized();
    std::optional<PDFBeatLocation> best;
    double bestDistance = 0;
    for (const PDFBeatLocation &location : locations) {
        if (location.pageIndex != pageIndex)
            continue;
        const QRectF box = location.bounds.normalized();
        const double distance = std::hypot(box.left() - from.left(), box.center().y() - from.top());
        if (!best || distance < bestDistance) {
            best = location;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace PDFBeatLayout
} // namespace brisola
