#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The sign-in gate's rules: where its layout switches and when a status line reads as a failure.
class LoginGateLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Hero and card side by side from 960 points on, stacked below.
    Q_INVOKABLE static bool isSideBySide(double width) { return width >= 960; }
    // The stacked column's side padding: 24 below 760 points, else 42.
    Q_INVOKABLE static double stackedPadding(double width) { return width < 760 ? 24 : 42; }
    // A status that mentions an error in any letter case, also inside a longer word.
    Q_INVOKABLE static bool isErrorStatus(const QString &status)
    {
        return status.contains(QLatin1String("error"), Qt::CaseInsensitive);
    }
};

} // namespace brisola
