#pragma once

#include "core/UuidText.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace brisola {

// A new box's place when the page view has not proposed one: page 0, near the top left corner.
inline const QRectF defaultSectionBounds(72, 680, 56, 24);

// One labelled section box on a page of the score, in page points with y up (x, y: lower left).
struct ScoreSection {
    QUuid id = newUuid();
    QString title{};
    std::int64_t page = 0; // 0-based; a page the PDF lacks is kept but drawn nowhere
    QRectF bounds = defaultSectionBounds;

    friend bool operator==(const ScoreSection &, const ScoreSection &) = default;
};

// Where the next new section box goes.
struct ScoreSectionPlacement {
    std::int64_t page = 0;
    QRectF bounds = defaultSectionBounds;

    friend bool operator==(const ScoreSectionPlacement &, const ScoreSectionPlacement &) = default;
};

} // namespace brisola
