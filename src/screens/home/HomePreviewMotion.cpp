/*
 * Computes the home preview's animation as pure functions of time and progress: a keyframed pose
 * for the chart and the pointer, eased timing curves, particle positions and grid line offsets.
 * HomePreviewMotion wraps poseAt in a QObject whose setters recompute the pose and emit changed,
 * so QML drives it by setting the elapsed seconds.
 */
#include "screens/home/HomePreviewMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisola {
namespace HomePreviewMath {
namespace {

// A timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1), evaluated at time fraction `t`.
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto at = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // x(u) rises monotonically for control points within 0…1, so bisection finds u.
    double lo = 0, hi = 1, u = t;
    // Forty halvings narrow u to within about 1e-12 of the curve parameter whose x equals t.
    for (int i = 0; i < 40; ++i) {
        u = (lo + hi) / 2;
        if (at(x1, x2, u) < t)
            lo = u;
        else
            hi = u;
    }
    return at(y1, y2, u);
}

double mix(double from, double to, double f)
{
    return from + (to - from) * f;
}

Pose mix(const Pose &from, const Pose &to, double f)
{
    // Starting from the target keeps every field that is not interpolated here, such as chart
    // opacity, at the target's value.
    Pose p = to;
    p.chartX = mix(from.chartX, to.chartX, f);
    p.chartY = mix(from.chartY, to.chartY, f);
    p.chartRotation = mix(from.chartRotation, to.chartRotation, f);
    p.chartScale = mix(from.chartScale, to.chartScale, f);
    p.cursorX = mix(from.cursorX, to.cursorX, f);
    p.cursorY = mix(from.cursorY, to.cursorY, f);
    p.cursorRotation = mix(from.cursorRotation, to.cursorRotation, f);
    p.cursorOpacity = mix(from.cursorOpacity, to.cursorOpacity, f);
    return p;
}

double fract(double x)
{
    return x - std::floor(x);
}

} // namespace

Pose poseAt(double seconds, double direction, bool reduceMotion)
{
    const double s = direction >= 0 ? 1.0 : -1.0;
    Pose start{354 * s, -12, 2.2 * s, 0.94, 0, 190 * s, -96, -8 * s, 0, false};
    if (reduceMotion) {
        Pose rest = start;
        rest.chartX = rest.chartY = rest.chartRotation = 0;
        rest.chartScale = rest.chartOpacity = 1;
        return rest;
    }
    if (seconds <= 0)
        return start;

    struct Key {
        double end;
        Pose pose;
        bool snappy; // the short settling curve rather than the long throw
    };
    const Key keys[] = {
        {0.65, {138 * s, -6, 1.1 * s, 0.97, 1, 74 * s, -48, -3 * s, 1, true}, false},
        {1.23, {-8 * s, 3, -0.3 * s, 1.006, 1, -70 * s, 6, 0, 1, false}, false},
        {1.48, {-3 * s, 1, -0.1 * s, 1.002, 1, -82 * s, 12, 1 * s, 1, false}, true},
        {kSequenceSeconds, {0, 0, 0, 1, 1, -38 * s, 48, 3 * s, 0, false}, true},
    };
    Pose from = start;
    double begin = 0;
    Pose pose = keys[std::size(keys) - 1].pose;
    // Each key's pose is reached at that key's end time, easing from the previous key. Past the
    // last end time no segment matches, so the final key's pose stays.
    for (const Key &key : keys) {
        if (seconds < key.end) {
            // At 0.94 seconds, for example, the second segment runs from 0.65 to 1.23, so f is
            // 0.29 / 0.58 = 0.5.
            const double f = (seconds - begin) / (key.end - begin);
            const double eased =
                key.snappy ? cubicBezier(0.2, 0, 0, 1, f) : cubicBezier(0.05, 0.7, 0.1, 1.0, f);
            pose = mix(from, key.pose, eased);
            break;
        }
        from = key.pose;
        begin = key.end;
    }
    // The chart fades in on its own, quicker ease-out.
    pose.chartOpacity = cubicBezier(0, 0, 0.58, 1, seconds / 0.31);
    return pose;
}

double chipProgress(double seconds, double delay, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    if (seconds <= delay)
        return 0;
    // Zero until the delay, then eased over kMaterializeSeconds. Input past the end is clamped, so
    // the result stays at 1.
    return cubicBezier(0.16, 0.72, 0.18, 1.0, (seconds - delay) / kMaterializeSeconds);
}

double reveal(double progress)
{
    // Zero until progress 0.46, then linear up to 1 at progress 1. Progress 0.73 gives 0.5.
    return std::clamp((progress - 0.46) / 0.54, 0.0, 1.0);
}

double cloudAlpha(double progress)
{
    const double t = progress;
    // Ramps up over the first 0.18 of progress and down over the last 0.28. Progress 0.09 and
    // progress 0.86 both give 0.5.
    return std::clamp(t / 0.18, 0.0, 1.0) * std::clamp((1 - t) / 0.28, 0.0, 1.0);
}

Particle particle(int seed, int index, double progress, double width, double height)
{
    const double t = progress;
    const double h = seed + 11.0 * index;
    double r[7];
    for (int k = 1; k <= 6; ++k)
        r[k] = fract(std::sin((h + k) * 12.9898) * 43758.5453);
    const double arc = std::sin(std::numbers::pi * t);
    const double sizeFactor = 0.22 + 1.08 * arc;
    const double a = 2 * std::numbers::pi * r[1];
    const double spread = 24 + 62 * r[2];
    const double swirl = 8 + 22 * r[3];
    const double homeX = width * (0.07 + 0.86 * r[4]);
    const double homeY = height * (0.16 + 0.68 * r[5]);
    const double d = sizeFactor * (1 + 2.2 * r[6]);
    // The starting offset shrinks to nothing as progress reaches 1, which gathers each particle at
    // its home point. The swirl and the size peak at progress 0.5.
    const double x = homeX + (1 - t) * spread * std::cos(a) + arc * swirl * std::cos(a + 0.75);
    const double y = homeY + (1 - t) * spread * std::sin(a) + arc * swirl * std::sin(a + 0.75);
    const int tone = index % 5 == 0 ? 0 : (index % 3 == 0 ? 1 : 2);
    return {QRectF(x, y, d, d), tone};
}

std::vector<double> gridLines(double extent)
{
    std::vector<double> lines;
    // A non-finite extent would never end the loop, so it yields no lines. An extent of 110 gives
    // 0, 54 and 108.
    if (!std::isfinite(extent))
        return lines;
    for (double x = 0; x <= extent; x += 54)
        lines.push_back(x);
    return lines;
}

} // namespace HomePreviewMath

HomePreviewMotion::HomePreviewMotion(QObject *parent) : QObject(parent)
{
    update();
}

void HomePreviewMotion::setElapsed(double seconds)
{
    if (m_elapsed == seconds)
        return;
    m_elapsed = seconds;
    update();
}

void HomePreviewMotion::setDirection(double direction)
{
    if (m_direction == direction)
        return;
    m_direction = direction;
    update();
}

void HomePreviewMotion::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    update();
}

void HomePreviewMotion::update()
{
    m_pose = HomePreviewMath::poseAt(m_elapsed, m_direction, m_reduceMotion);
    emit changed();
}

} // namespace brisola
