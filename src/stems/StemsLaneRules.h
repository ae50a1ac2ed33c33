#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <vector>

namespace brisola {

// The geometry and rules of the stems studio's headers, lanes and ruler, free of pixels.
namespace StemsLanes {

// Waveform bars for a rectangle: at most one bar per `barPitch` points, each the largest peak of
// its group, mirrored about the middle line and never thinner than 1.5 points.
std::vector<QRectF> waveformBars(const std::vector<float> &peaks, const QRectF &rect, double barPitch = 2);

struct Tick {
    double time = 0;
    bool major = false;
};
// One tick per beat (major on the downbeat indexes), or without beats one per whole second
// before the duration, major every 5 s. None when the duration is not positive.
std::vector<Tick> rulerTicks(const std::vector<double> &beats, const std::set<int> &downbeats,
                             double duration);

// A tick's rectangle on the ruler, standing on the bottom edge.
QRectF rulerTickRect(const Tick &tick, double duration, const QSizeF &size);
// A metronome click's rectangle, vertically centred.
QRectF clickTickRect(const Tick &tick, double duration, const QSizeF &size);

// The time a click at x seeks to, clamped to the recording; none for an empty duration or width.
std::optional<double> seekTime(double x, double width, double duration);

// The pan a drag of dx points sets when it started at `start`: 60 points sweep half the range.
float panFromDrag(float start, double dx);

// Whether a track is dimmed: muted, or another track is soloed.
bool isDimmed(bool isMuted, bool isSolo, bool anySolo);

// A track's tint; the mix and the metronome take the brand colours given.
QColor stemTint(const QString &stemName);
QColor tint(const QString &id, bool isMix, bool isClick, const QColor &electricBlue, const QColor &ink);

} // namespace StemsLanes

// The same rules for the QML views.
class StemsLaneRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // -1: nothing to seek.
    Q_INVOKABLE double seekTime(double x, double width, double duration) const
    {
        return StemsLanes::seekTime(x, width, duration).value_or(-1);
    }
    Q_INVOKABLE float panFromDrag(float start, double dx) const { return StemsLanes::panFromDrag(start, dx); }
    Q_INVOKABLE bool isDimmed(bool isMuted, bool isSolo, bool anySolo) const
    {
        return StemsLanes::isDimmed(isMuted, isSolo, anySolo);
    }
    // kind: the track's kind as the player gives it ("stem", "mix", "click" or its number).
    Q_INVOKABLE QColor tint(const QString &id, const QVariant &kind) const;
    // The stem's icon art (mix and metronome use symbols instead).
    Q_INVOKABLE QString iconResource(const QString &stemName) const;
    // Whether any of the player's tracks is soloed.
    Q_INVOKABLE bool anySolo(const QVariantList &tracks) const;
};

} // namespace brisola
