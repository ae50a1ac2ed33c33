#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The onboarding wizard's rules: where its layout switches and when its first step may go on.
class OnboardingLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The step panel beside the video from 1120 points on; one scrolling column below.
    Q_INVOKABLE static bool isTwoColumn(double width) { return width >= 1120; }
    // The smaller type and margins below 760 points.
    Q_INVOKABLE static bool isCompact(double width) { return width < 760; }
    // A name that is more than white space and line breaks.
    Q_INVOKABLE static bool canContinue(const QString &name) { return !name.trimmed().isEmpty(); }
};

} // namespace brisola
