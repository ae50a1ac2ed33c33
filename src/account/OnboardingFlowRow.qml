import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// One move of the workflow step: the symbol on an accent square, title over detail, and the
// move's number at the far end.
Rectangle {
    id: row

    property string number
    property string icon
    property string title
    property string detail
    property color accent: Brand.accent

    implicitHeight: content.implicitHeight + 28
    radius: 17
    color: Brand.soft
    border.width: 1
    border.color: Brand.line

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 13
            color: row.accent
            SymbolIcon {
                anchors.centerIn: parent
                name: row.icon
                size: 17
                weight: Font.Bold
                color: Brand.ink
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SystemStyle.headline
                color: Brand.ink
            }
            Text {
                Layout.fillWidth: true
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SystemStyle.callout
                color: SystemStyle.secondaryLabel
            }
        }
        Text {
            Layout.leftMargin: 8
            text: row.number
            textFormat: Text.PlainText
            font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.28)
        }
    }
}
