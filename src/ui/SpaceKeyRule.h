#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

namespace brisola {

// Whether Space plays or pauses, or belongs to whatever takes text: not while a field of the chart
// page is being edited (the chart bridge's ChartTextEditing flag, or `chartTextEditing`), not
// while the window's focused item accepts text input (text fields and editors, and a web view with
// a focused editable element, carry ItemAcceptsInputMethod).
class SpaceKeyRule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static bool togglesPlayback(QQuickWindow *window, bool chartTextEditing);
};

} // namespace brisola
