import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// A section's title row: the title in bold title 3, then the detail (when given) in secondary
// callout, both at the leading edge on one baseline.
RowLayout {
    id: header

    property string title
    // A text, or undefined for none.
    property var detail: undefined
    readonly property bool hasDetail: detail !== undefined && detail !== null

    spacing: 8

    Text {
        id: titleText
        Layout.alignment: Qt.AlignBaseline
        text: header.title
        textFormat: Text.PlainText
        font: SystemStyle.system(15, Font.Bold)
        color: Brand.ink
    }
    Text {
        objectName: "detail"
        visible: header.hasDetail
        Layout.alignment: Qt.AlignBaseline
        text: header.hasDetail ? String(header.detail) : ""
        textFormat: Text.PlainText
        font: SystemStyle.callout
        color: SystemStyle.secondaryLabel
    }
    Item {
        Layout.fillWidth: true
    }
}
