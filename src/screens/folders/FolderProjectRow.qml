import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// One transcription in the inspector: a note, the title and "<key> — <bpm> BPM" on a soft
// rounded fill; add rows lead with a circle. Children go after the texts.
Rectangle {
    id: row

    property string title
    property string key
    property var bpm
    default property alias trailing: trailingSlot.data
    // The whole row takes a tap (rows of the add list).
    property bool tappable: false
    property bool leadingCircle: false

    signal tapped

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Brand.soft

    TapHandler {
        enabled: row.tappable
        onTapped: row.tapped()
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        SymbolIcon {
            visible: row.leadingCircle
            name: "circle"
            size: 15
            weight: Font.Normal
            color: SystemStyle.secondaryLabel
        }
        SymbolIcon {
            name: "music.note"
            size: 15
            weight: Font.Normal
            color: Brand.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font: SystemStyle.system(SystemStyle.callout.pointSize, Font.Bold)
                color: Brand.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: ProjectFolderText.detailText(row.key, row.bpm)
                textFormat: Text.PlainText
                font: SystemStyle.caption
                color: SystemStyle.secondaryLabel
                elide: Text.ElideRight
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
        }
    }
}
