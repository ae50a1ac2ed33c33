/*
 * Stateless layout and zoom arithmetic for the stems studio screen, plus the choice of colour for
 * each track. The QML singleton at the end does only two things: it turns the player's track kind
 * into a name, and it supplies the brand colours. The same inputs give the same answer, so QML
 * bindings can call any of these freely.
 */
#include "stems/StemsStudioRules.h"

#include "playback/StemsPlaybackEngine.h"
#include "stems/StemsLaneRules.h"
#include "ui/BrandPalette.h"

#include <algorithm>
#include <cmath>

namespace brisola::StemsStudio {

namespace {

constexpr double kStepMargin = 0.01;

double clampZoom(double zoom)
{
    // A NaN is mapped to the minimum, because std::clamp would pass it through unchanged.
    return std::isnan(zoom) ? kMinZoom : std::clamp(zoom, kMinZoom, kMaxZoom);
}

} // namespace

double timelineWidth(double width, double zoom)
{
    // A 1000-wide window at zoom 2 gives (1000 − 282) × 2 = 1436; a 400-wide window hits the 240
    // floor, so it gives 480.
    return std::max(width - 230 - 52, 240.0) * zoom;
}

double zoomIn(double zoom)
{
    for (double level : kZoomLevels) {
        // From 1.5, the first level above 1.51 is 2. From 1.995, the first level above 2.005 is 3,
        // so a zoom a hair under a step skips past that step.
        if (level > zoom + kStepMargin)
            return clampZoom(level);
    }
    return kMaxZoom;
}

double zoomOut(double zoom)
{
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it) {
        // The levels are walked from the top: from 3, the first level below 2.99 is 2.
        if (*it < zoom - kStepMargin)
            return clampZoom(*it);
    }
    return kMinZoom;
}

bool canZoomIn(double zoom)
{
    return zoom < kMaxZoom;
}

bool canZoomOut(double zoom)
{
    return zoom > kMinZoom;
}

QString zoomLabel(double zoom)
{
    // The value is floored, not rounded, so 1.499 shows as 149%.
    return QString::number(static_cast<long long>(std::floor(zoom * 100))) + QLatin1Char('%');
}

double pinchZoom(double pinchStart, double magnification)
{
    return clampZoom(pinchStart * magnification);
}

double playheadHeight(int rows)
{
    // Three rows give 3 × 84 + 26 = 278; a negative row count is treated as no rows.
    return std::max(rows, 0) * kRowPitch + kRulerHeight;
}

double playheadOffset(double width, double time, double duration)
{
    const double fraction = duration > 0 ? time / duration : 0;
    // Time 30 of 120 on a 1000-wide lane gives 250 − 6.5 = 243.5.
    return width * fraction - kPlayheadHalf;
}

std::optional<double> scrubTime(double anchor, double dx, double width, double duration)
{
    // The tests are written as !(x > 0), so a NaN duration or width is rejected along with zero
    // and negatives.
    if (!(duration > 0) || !(width > 0) || std::isnan(dx) || std::isnan(anchor))
        return std::nullopt;
    // An anchor of 10 s dragged 100 of 1000 points over 120 s gives 10 + 12 = 22 s; a drag past
    // either end stops at 0 or at the duration.
    return std::clamp(anchor + dx / width * duration, 0.0, duration);
}

double progressValue(double fraction)
{
    return std::isnan(fraction) ? 0.02 : std::clamp(fraction, 0.02, 1.0);
}

QColor tint(const QString &id, const QString &kind, const QColor &electricBlue, const QColor &ink)
{
    if (kind == QLatin1String("mix"))
        return electricBlue;
    if (kind == QLatin1String("click"))
        return ink;
    static const QString known[] = {QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                                    QStringLiteral("other")};
    const bool isKnown = std::find(std::begin(known), std::end(known), id) != std::end(known);
    // Any stem id outside the four known ones gets the tint of "vocals".
    return StemsLanes::stemTint(isKnown ? id : known[0]);
}

} // namespace brisola::StemsStudio

namespace brisola {

QColor StemsStudioRules::tint(const QString &id, const QVariant &kind) const
{
    QString name = kind.toString();
    // A string kind is used as the name itself. Any other variant is read as a StemsTrack::Kind
    // number, and a number that is neither mix nor click counts as a stem.
    if (kind.typeId() != QMetaType::QString) {
        const int number = kind.toInt();
        name = number == int(StemsTrack::Kind::mix)     ? QStringLiteral("mix")
               : number == int(StemsTrack::Kind::click) ? QStringLiteral("click")
                                                        : QStringLiteral("stem");
    }
    return StemsStudio::tint(id, name, BrandPalette::electricBlue(), BrandPalette::ink());
}

} // namespace brisola
