pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// The compact row: artwork, title, kind and one detail line (tempo, key, duration, date).
Rectangle {
    id: row

    required property var project
    property bool isSelected

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: isSelected ? "white" : Qt.rgba(Brand.soft.r, Brand.soft.g, Brand.soft.b, 0.7)
    border.width: 1
    border.color: isSelected ? Brand.accent : Brand.line

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 14

        ArtworkView {
            Layout.preferredWidth: 58
            Layout.preferredHeight: 58
            source: row.project.coverURL
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 5

            Text {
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
            Item {
                Layout.fillWidth: true
                implicitHeight: detail.implicitHeight
                clip: true

                Row {
                    id: detail
                    spacing: 12

                    Row {
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "metronome"
                            size: 11
                            color: SystemStyle.secondaryLabel
                        }
                        Text {
                            text: TranscriptionText.tempoText(row.project.bpm)
                            textFormat: Text.PlainText
                            font: SystemStyle.caption
                            color: SystemStyle.secondaryLabel
                        }
                    }
                    Repeater {
                        model: [TranscriptionText.keyText(row.project.key, true), row.project.durationText, TranscriptionText.dateText(row.project.created)]
                        delegate: Text {
                            required property string modelData
                            objectName: "compactDetail"
                            text: modelData
                            textFormat: Text.PlainText
                            font: SystemStyle.caption
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
            }
        }
        SymbolIcon {
            name: "chevron.right"
            size: 11
            weight: Font.Bold
            color: SystemStyle.secondaryLabel
        }
    }
}
