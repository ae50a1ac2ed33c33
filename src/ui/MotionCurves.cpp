/*
 * Passes the AppMotion timings and easing curve of render/Brand.h to QML; each duration reads 0
 * while enabled is off.
 */
#include "ui/MotionCurves.h"

#include "render/Brand.h"

namespace brisola {

// Only the exact value "1" turns animations off at construction; unset or any other value leaves
// them on.
MotionCurves::MotionCurves(QObject *parent)
    : QObject(parent), m_enabled(qgetenv("BRISOLA_NO_ANIMATIONS") != "1")
{}

void MotionCurves::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

int MotionCurves::micro() const
{
    return m_enabled ? AppMotion::micro().milliseconds() : 0;
}
int MotionCurves::quick() const
{
    return m_enabled ? AppMotion::quick().milliseconds() : 0;
}
int MotionCurves::standard() const
{
    return m_enabled ? AppMotion::standard().milliseconds() : 0;
}
int MotionCurves::page() const
{
    return m_enabled ? AppMotion::page().milliseconds() : 0;
}

QList<qreal> MotionCurves::bezierCurve()
{
    // Two control points, then the fixed end point (1, 1) that a QML bezier easing must end on.
    return {AppMotion::curveX1, AppMotion::curveY1, AppMotion::curveX2, AppMotion::curveY2, 1.0, 1.0};
}

QVariantList MotionCurves::bezierCurveList()
{
    QVariantList list;
    for (const qreal value : bezierCurve())
        list.append(value);
    return list;
}

} // namespace brisola
