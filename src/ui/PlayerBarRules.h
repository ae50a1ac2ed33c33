#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The transport bar's arithmetic: time texts, skip targets and the slider's range.
class PlayerBarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "%d:%02d" of whole minutes (not limited to 59) and seconds; negative, infinite or NaN is 0.
    Q_INVOKABLE static QString timeText(double seconds);
    // "Back 10 seconds": never below 0.
    Q_INVOKABLE static double backTarget(double currentTime);
    // "Forward 10 seconds": never beyond the duration.
    Q_INVOKABLE static double forwardTarget(double currentTime, double duration);
    // The slider spans 0 … max(duration, 1), so an empty or unknown length still gives a range.
    Q_INVOKABLE static double sliderMaximum(double duration);
};

} // namespace brisola
