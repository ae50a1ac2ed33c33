import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Brisola.Ui

// The dark card that announces the library's first chart. Only its close button reacts.
Item {
    id: toast

    // Asked by the close button; the root view hides the toast.
    signal closeRequested

    implicitWidth: 310
    implicitHeight: body.implicitHeight

    RectangularGlow {
        anchors.fill: body
        anchors.topMargin: 12
        anchors.bottomMargin: -12
        glowRadius: 20
        cornerRadius: body.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Rectangle {
        id: body
        objectName: "toastCard"
        width: 310
        implicitHeight: row.implicitHeight + 32
        radius: 18
        color: Brand.midnight
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)

        RowLayout {
            id: row
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 13
            SymbolIcon {
                objectName: "toastIcon"
                name: "checkmark.seal.fill"
                size: SystemStyle.title2.pointSize
                color: Brand.signal
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "toastTitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Your first chart is ready!"
                    font: SystemStyle.headline
                    color: "white"
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Your first chart is already in the Library."
                    font: SystemStyle.caption
                    color: Qt.rgba(1, 1, 1, 0.62)
                    wrapMode: Text.WordWrap
                }
            }
            PlainButton {
                objectName: "toastClose"
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: "Close"
                implicitWidth: 22
                implicitHeight: 22
                onClicked: toast.closeRequested()
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: SystemStyle.caption.pointSize
                        weight: Font.Bold
                        color: Qt.rgba(1, 1, 1, 0.72)
                    }
                }
            }
        }
    }
}
