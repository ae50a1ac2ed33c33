pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// The wide row: artwork, title and kind, creation date, tempo, key, duration and the menu glyph
// (shown on the selected row).
Rectangle {
    id: row

    // The row's record, as the list model gives it.
    required property var project
    property bool isSelected

    readonly property color cellColor: isSelected ? Brand.ink : SystemStyle.secondaryLabel

    implicitHeight: 82
    radius: 10
    color: isSelected ? "white" : "transparent"
    border.width: isSelected ? 1 : 0
    border.color: Brand.accent

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 26
        anchors.rightMargin: 26
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            spacing: 16

            ArtworkView {
                objectName: "rowArtwork"
                Layout.preferredWidth: 70
                Layout.preferredHeight: 70
                source: row.project.coverURL
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5

                Text {
                    objectName: "rowTitle"
                    Layout.fillWidth: true
                    text: row.project.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: SystemStyle.headline
                    color: Brand.ink
                }
                Text {
                    Layout.fillWidth: true
                    text: row.project.genre
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: SystemStyle.callout
                    color: SystemStyle.secondaryLabel
                }
            }
        }
        Repeater {
            model: [[TranscriptionText.dateText(row.project.created), 210, "rowDate"], [TranscriptionText.tempoText(row.project.bpm), 120, "rowTempo"], [TranscriptionText.keyText(row.project.key, false), 120, "rowKey"], [row.project.durationText, 120, "rowDuration"]]
            delegate: Text {
                required property var modelData
                objectName: modelData[2]
                Layout.preferredWidth: modelData[1]
                text: modelData[0]
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: SystemStyle.title3
                color: row.cellColor
            }
        }
        Item {
            Layout.preferredWidth: 30
            Layout.fillHeight: true

            SymbolIcon {
                objectName: "rowEllipsis"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "ellipsis"
                size: 15
                color: row.cellColor
                opacity: row.isSelected ? 1 : 0
            }
        }
    }
}
