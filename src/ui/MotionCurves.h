#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The shared animation timings for QML (`AppMotion.quick`, `AppMotion.bezierCurve`), read from
// render/Brand.h. `enabled` is the one switch that turns every kit animation off (tests, and the
// environment variable BRISOLA_NO_ANIMATIONS=1); the durations then read 0.
class MotionCurves : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppMotion)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int micro READ micro NOTIFY enabledChanged)
    Q_PROPERTY(int quick READ quick NOTIFY enabledChanged)
    Q_PROPERTY(int standard READ standard NOTIFY enabledChanged)
    Q_PROPERTY(int page READ page NOTIFY enabledChanged)
    // For `easing.type: Easing.Bezier; easing.bezierCurve: AppMotion.bezierCurve`.
    Q_PROPERTY(QVariantList bezierCurve READ bezierCurveList CONSTANT)

public:
    explicit MotionCurves(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int micro() const;
    int quick() const;
    int standard() const;
    int page() const;
    static QList<qreal> bezierCurve();
    static QVariantList bezierCurveList();

signals:
    void enabledChanged();

private:
    bool m_enabled = true;
};

} // namespace brisola
