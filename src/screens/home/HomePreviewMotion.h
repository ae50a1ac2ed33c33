#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisola {

// The maths of the home page's preview card: where the chart and the pointer are at a moment of
// the entry sequence, how far each chip has condensed and where its particles fly. Pure functions
// of time, so the card stops where it is when it is replaced and tests can ask for any moment.
namespace HomePreviewMath {

struct Pose {
    double chartX = 0;
    double chartY = 0;
    double chartRotation = 0;
    double chartScale = 1;
    double chartOpacity = 1;
    double cursorX = 0;
    double cursorY = 0;
    double cursorRotation = 0;
    double cursorOpacity = 0;
    bool grabbing = false;
};

// The length of the flight, in seconds (0.65 + 0.58 + 0.25 + 0.24).
inline constexpr double kSequenceSeconds = 1.72;
// How long a chip takes to condense once its delay has passed.
inline constexpr double kMaterializeSeconds = 1.01;

// The pose `seconds` after the card appeared; `direction` < 0 mirrors it. With `reduceMotion` the
// chart rests from the start and the pointer never shows.
Pose poseAt(double seconds, double direction, bool reduceMotion);

// A chip's condensing progress (0…1) `seconds` after the card appeared; 1 at once with
// `reduceMotion`.
double chipProgress(double seconds, double delay, bool reduceMotion);
// How much of the chip's content shows at a progress: nothing before 0.46, all at 1.
double reveal(double progress);

struct Particle {
    QRectF rect;
    // 0 white, 1 cyan, 2 the signal colour.
    int tone = 2;
};

// The opacity of the whole cloud at a progress: 0 at 0 and at 1.
double cloudAlpha(double progress);
// Particle `index` of a cloud of `seed` in a `width` × `height` area at a progress.
Particle particle(int seed, int index, double progress, double width, double height);

// The positions of the grid lines along an extent: 0, 54, … up to and including it.
std::vector<double> gridLines(double extent);

} // namespace HomePreviewMath

// The entry sequence for QML: set `elapsed` (seconds since the card appeared) and read the pose.
class HomePreviewMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    Q_PROPERTY(double direction READ direction WRITE setDirection NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(double chartX READ chartX NOTIFY changed)
    Q_PROPERTY(double chartY READ chartY NOTIFY changed)
    Q_PROPERTY(double chartRotation READ chartRotation NOTIFY changed)
    Q_PROPERTY(double chartScale READ chartScale NOTIFY changed)
    Q_PROPERTY(double chartOpacity READ chartOpacity NOTIFY changed)
    Q_PROPERTY(double cursorX READ cursorX NOTIFY changed)
    Q_PROPERTY(double cursorY READ cursorY NOTIFY changed)
    Q_PROPERTY(double cursorRotation READ cursorRotation NOTIFY changed)
    Q_PROPERTY(double cursorOpacity READ cursorOpacity NOTIFY changed)
    Q_PROPERTY(bool grabbing READ grabbing NOTIFY changed)
    // The chart is still on its way: its pose changes with `elapsed`.
    Q_PROPERTY(bool chartFlying READ chartFlying NOTIFY changed)
    // The moment everything rests: the last chip has condensed.
    Q_PROPERTY(double totalSeconds READ totalSeconds CONSTANT)

public:
    explicit HomePreviewMotion(QObject *parent = nullptr);

    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    double direction() const { return m_direction; }
    void setDirection(double direction);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);

    double chartX() const { return m_pose.chartX; }
    double chartY() const { return m_pose.chartY; }
    double chartRotation() const { return m_pose.chartRotation; }
    double chartScale() const { return m_pose.chartScale; }
    double chartOpacity() const { return m_pose.chartOpacity; }
    double cursorX() const { return m_pose.cursorX; }
    double cursorY() const { return m_pose.cursorY; }
    double cursorRotation() const { return m_pose.cursorRotation; }
    double cursorOpacity() const { return m_pose.cursorOpacity; }
    bool grabbing() const { return m_pose.grabbing; }
    bool chartFlying() const { return !m_reduceMotion && m_elapsed < HomePreviewMath::kSequenceSeconds; }
    static double totalSeconds() { return 1.9 + HomePreviewMath::kMaterializeSeconds; }

    // A chip's progress at `seconds`; static so a binding follows the arguments it passes.
    Q_INVOKABLE static double chipProgressAt(double seconds, double delay, bool reduceMotion)
    {
        return HomePreviewMath::chipProgress(seconds, delay, reduceMotion);
    }
    Q_INVOKABLE static double reveal(double progress) { return HomePreviewMath::reveal(progress); }

signals:
    void changed();

private:
    void update();

    double m_elapsed = 0;
    double m_direction = 1;
    bool m_reduceMotion = false;
    HomePreviewMath::Pose m_pose;
};

} // namespace brisola
