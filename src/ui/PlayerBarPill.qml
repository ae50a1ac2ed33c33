import QtQuick
import Brisola.Ui

// A toggle chip for the player bar's accessory slot: symbol, title and, from 1 up, a count.
PlainButton {
    id: pill

    property string title
    property string systemImage
    // A whole number, or undefined for none.
    property var count: undefined
    property bool isOn: false
    readonly property bool showsCount: typeof count === "number" && count >= 1

    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isOn

    contentItem: Rectangle {
        implicitWidth: row.implicitWidth + 28
        implicitHeight: row.implicitHeight + 18
        radius: 10
        color: pill.isOn ? Brand.accent : Brand.soft
        border.width: 1
        border.color: pill.isOn ? Brand.accent : Brand.line

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: pill.systemImage
                size: 12
                weight: Font.DemiBold
                color: Brand.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.title
                textFormat: Text.PlainText
                font: BrandFont.face("Sora-Bold", 12.5)
                color: Brand.ink
            }
            Text {
                objectName: "countText"
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.showsCount
                text: pill.showsCount ? Math.floor(pill.count).toString() : ""
                textFormat: Text.PlainText
                font: SystemStyle.system(10, Font.Bold)
                color: pill.isOn ? Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.6) : Brand.electricBlue
            }
        }
    }
}
