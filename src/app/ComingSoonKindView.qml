import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Brisola.Ui

// The page shown instead of every page while a kind without a transcription of its own is
// selected: the kind's icon, its "… will be available soon" title, the detail line and the way
// back to the chart kind.
Rectangle {
    id: page

    property string kind
    property string title
    property string detail

    signal backToChart

    color: Brand.appBackground

    DropShadow {
        anchors.fill: card
        source: card
        transparentBorder: true
        radius: 34
        samples: 69
        verticalOffset: 12
        color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.24)
    }

    Rectangle {
        id: card
        objectName: "comingSoonCard"
        anchors.centerIn: parent
        width: Math.min(620, page.width - 48)
        height: content.implicitHeight + 84
        radius: 24
        color: Brand.soft
        border.width: 2
        border.color: Brand.accent

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 42
            spacing: 22

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 96
                implicitHeight: 96
                radius: 18
                color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.12)

                SheetKindIcon {
                    anchors.centerIn: parent
                    kind: page.kind
                    size: 42
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                BrizText {
                    objectName: "comingSoonTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.title
                    size: 38
                    weight: Font.Bold
                }
                Text {
                    objectName: "comingSoonDetail"
                    Layout.fillWidth: true
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.detail
                    textFormat: Text.PlainText
                    font: SystemStyle.system(15, Font.Bold)
                    color: SystemStyle.secondaryLabel
                }
            }

            PrimaryButton {
                objectName: "backToChart"
                Layout.alignment: Qt.AlignHCenter
                title: "Back to the Chart"
                systemImage: "doc.text"
                onClicked: page.backToChart()
            }
        }
    }
}
