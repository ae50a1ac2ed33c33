import QtQuick
import QtQuick.Templates as T
import Brisola.Ui

// A button that draws only its content: no pressed, hover or focus look of its own, and its
// whole rectangle takes clicks (transparent parts included).
T.AbstractButton {
    id: control

    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: null
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
}
