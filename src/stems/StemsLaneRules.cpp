/*
 * Computes the stems studio's drawing geometry and track styling as stateless functions in
 * StemsLanes, and exposes part of them to QML through the StemsLaneRules singleton. The functions
 * take sizes, times and names and return rectangles, times, pans or colours. The QObject methods
 * convert QML values, such as variant kinds and track lists, before they delegate.
 */
#include "stems/StemsLaneRules.h"

#include "playback/StemsPlaybackEngine.h"
#include "ui/BrandPalette.h"

#include <algorithm>
#include <cmath>

namespace brisola {

namespace StemsLanes {

std::vector<QRectF> waveformBars(const std::vector<float> &peaks, const QRectF &rect, double barPitch)
{
    std::vector<QRectF> bars;
    // The negated comparisons also reject NaN widths and pitches.
    if (peaks.empty() || !(rect.width() > 0) || !(barPitch > 0))
        return bars;
    const auto count = std::ptrdiff_t(peaks.size());
    // Example: a width of 100 with pitch 2 gives room for 50 bars; 120 peaks make 50 bars, 30
    // peaks make 30, and a rectangle narrower than one pitch still gets 1.
    const double whole = std::floor(rect.width() / barPitch);
    const std::ptrdiff_t barCount =
        std::clamp<std::ptrdiff_t>(whole > double(count) ? count : std::ptrdiff_t(whole), 1, count);
    // With 50 bars on 100 points each slot is 2 points, and each bar 1.44 points wide, leaving a
    // gap.
    const double slot = rect.width() / double(barCount);
    const double barWidth = std::max(slot * 0.72, 0.6);
    // Each bar covers step peaks: 120 peaks over 50 bars is 2.4 per bar.
    const double step = double(count) / double(barCount);
    const double middle = rect.center().y();
    bars.reserve(std::size_t(barCount));
    for (std::ptrdiff_t i = 0; i < barCount; ++i) {
        const auto lo = std::ptrdiff_t(step * double(i));
        const auto hi = std::ptrdiff_t(step * double(i + 1));
        // Bar 0 covers peaks 0 to 1 and bar 1 covers peaks 2 to 3; the clamps keep every group at
        // least one peak long and never past the end.
        const std::ptrdiff_t first = std::min(lo, count - 1);
        const std::ptrdiff_t end = std::min(std::max(first + 1, hi), count);
        const float v = *std::max_element(peaks.begin() + first, peaks.begin() + end);
        // The minimum half-height gives silence a visible 1.5-point bar.
        const double half = std::max(rect.height() * double(v) * 0.5, 0.75);
        bars.emplace_back(rect.left() + slot * double(i), middle - half, barWidth, half * 2);
    }
    return bars;
}

std::vector<Tick> rulerTicks(const std::vector<double> &beats, const std::set<int> &downbeats,
                             double duration)
{
    std::vector<Tick> ticks;
    if (!(duration > 0))
        return ticks;
    if (!beats.empty()) {
        ticks.reserve(beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i)
            ticks.push_back({beats[i], downbeats.contains(int(i))});
        return ticks;
    }
    // Without beats, a duration of 12.5 gives ticks at 0 to 12 s, major at 0, 5 and 10.
    for (long long t = 0; double(t) < duration; ++t)
        ticks.push_back({double(t), t % 5 == 0});
    return ticks;
}

QRectF rulerTickRect(const Tick &tick, double duration, const QSizeF &size)
{
    const double h = size.height() * (tick.major ? 0.8 : 0.42);
    // x is the tick's share of the duration: 30 s of 120 s on a 400-point ruler lands at 100.
    return {size.width() * tick.time / duration, size.height() - h, 1, h};
}

QRectF clickTickRect(const Tick &tick, double duration, const QSizeF &size)
{
    const double h = size.height() * (tick.major ? 0.62 : 0.34);
    return {size.width() * tick.time / duration, (size.height() - h) / 2, 1.2, h};
}

std::optional<double> seekTime(double x, double width, double duration)
{
    // A NaN x is rejected, while x past either edge clamps: -10 seeks to 0, and x beyond the width
    // seeks to the duration.
    if (!(duration > 0) || !(width > 0) || std::isnan(x))
        return std::nullopt;
    return duration * std::clamp(x / width, 0.0, 1.0);
}

float panFromDrag(float start, double dx)
{
    // Example: a start of 0.2 dragged 30 points gives 0.7, and a drag of 120 points clamps to 1.
    return float(std::clamp(double(start) + dx / 60.0, -1.0, 1.0));
}

bool isDimmed(bool isMuted, bool isSolo, bool anySolo)
{
    // A muted track is dimmed whether or not it is soloed.
    return isMuted || (anySolo && !isSolo);
}

QColor stemTint(const QString &stemName)
{
    static const QString names[] = {QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                                    QStringLiteral("other")};
    static const QColor tints[] = {
        QColor::fromRgbF(0.00f, 0.70f, 0.86f), QColor::fromRgbF(0.00f, 0.79f, 0.92f),
        QColor::fromRgbF(0.13f, 0.86f, 0.96f), QColor::fromRgbF(0.36f, 0.90f, 0.98f)};
    for (int i = 0; i < 4; ++i) {
        // Names match exactly, including case.
        if (names[i] == stemName)
            return tints[i];
    }
    // A stem outside the four known ones takes the last tint of the list.
    return tints[3];
}

QColor tint(const QString &id, bool isMix, bool isClick, const QColor &electricBlue, const QColor &ink)
{
    if (isMix)
        return electricBlue;
    if (isClick)
        return ink;
    return stemTint(id);
}

} // namespace StemsLanes

QColor StemsLaneRules::tint(const QString &id, const QVariant &kind) const
{
    const QString text = kind.toString();
    const int number = kind.toInt();
    // A number is compared only when the variant is not a string, so a string such as "1" is not
    // mistaken for a numeric kind.
    const bool isMix = text == QLatin1String("mix") ||
                       (kind.typeId() != QMetaType::QString && number == int(StemsTrack::Kind::mix));
    const bool isClick = text == QLatin1String("click") ||
                         (kind.typeId() != QMetaType::QString && number == int(StemsTrack::Kind::click));
    return StemsLanes::tint(id, isMix, isClick, BrandPalette::electricBlue(), BrandPalette::ink());
}

QString StemsLaneRules::iconResource(const QString &stemName) const
{
    return ProjectStem::iconResource(stemName);
}

bool StemsLaneRules::anySolo(const QVariantList &tracks) const
{
    // Each entry is converted back to a StemsTrack to read its solo flag.
    return std::any_of(tracks.begin(), tracks.end(),
                       [](const QVariant &track) { return track.value<StemsTrack>().isSolo; });
}

} // namespace brisola
