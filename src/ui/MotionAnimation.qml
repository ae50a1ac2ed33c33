import QtQuick
import Brisola.Ui

// A number animation on the brand curve; `duration` defaults to AppMotion.quick.
NumberAnimation {
    duration: AppMotion.quick
    easing.type: Easing.Bezier
    easing.bezierCurve: AppMotion.bezierCurve
}
