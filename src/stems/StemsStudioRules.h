#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

namespace brisola {

// The studio screen's numbers, free of pixels: the timeline's width, the zoom steps, the
// playhead's size and place, scrubbing and the track tints.
namespace StemsStudio {

inline constexpr std::array<double, 7> kZoomLevels{1, 1.5, 2, 3, 4, 6, 8};
inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 8;
inline constexpr double kRowPitch = 84;
inline constexpr double kRulerHeight = 26;
inline constexpr double kPlayheadHalf = 6.5;

// max(W − 282, 240) × zoom: the controls column and the paddings leave the rest to the lanes.
double timelineWidth(double width, double zoom);
// The next step beyond zoom ± 0.01, so a zoom a hair off a step still moves.
double zoomIn(double zoom);
double zoomOut(double zoom);
bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
// "100%", "150%": the whole part of zoom × 100.
QString zoomLabel(double zoom);
// A pinch's zoom: the start times the magnification, held within 1…8.
double pinchZoom(double pinchStart, double magnification);

// The ruler and every track row.
double playheadHeight(int rows);
// The playhead's left edge, so its centre stands at the time (the start without a duration).
double playheadOffset(double width, double time, double duration);
// Where a handle dragged by dx stands, clamped to the recording; none without duration or width.
std::optional<double> scrubTime(double anchor, double dx, double width, double duration);
// The progress bar never shows less than the start.
double progressValue(double fraction);

// Stems by name ("vocals", "drums", "bass", "other"; anything else the first), the mix and
// the metronome in the brand colours given.
QColor tint(const QString &id, const QString &kind, const QColor &electricBlue, const QColor &ink);

} // namespace StemsStudio

// The same rules for the studio screen.
class StemsStudioRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE double timelineWidth(double width, double zoom) const
    {
        return StemsStudio::timelineWidth(width, zoom);
    }
    Q_INVOKABLE double zoomIn(double zoom) const { return StemsStudio::zoomIn(zoom); }
    Q_INVOKABLE double zoomOut(double zoom) const { return StemsStudio::zoomOut(zoom); }
    Q_INVOKABLE bool canZoomIn(double zoom) const { return StemsStudio::canZoomIn(zoom); }
    Q_INVOKABLE bool canZoomOut(double zoom) const { return StemsStudio::canZoomOut(zoom); }
    Q_INVOKABLE QString zoomLabel(double zoom) const { return StemsStudio::zoomLabel(zoom); }
    Q_INVOKABLE double pinchZoom(double pinchStart, double magnification) const
    {
        return StemsStudio::pinchZoom(pinchStart, magnification);
    }
    Q_INVOKABLE double playheadHeight(int rows) const { return StemsStudio::playheadHeight(rows); }
    Q_INVOKABLE double playheadOffset(double width, double time, double duration) const
    {
        return StemsStudio::playheadOffset(width, time, duration);
    }
    // -1: the drag does nothing.
    Q_INVOKABLE double scrubTime(double anchor, double dx, double width, double duration) const
    {
        return StemsStudio::scrubTime(anchor, dx, width, duration).value_or(-1);
    }
    Q_INVOKABLE double progressValue(double fraction) const { return StemsStudio::progressValue(fraction); }
    // kind: the player's track kind, as its name or its number.
    Q_INVOKABLE QColor tint(const QString &id, const QVariant &kind) const;
};

} // namespace brisola
