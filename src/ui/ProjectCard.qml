import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The tile of one project folder: cover, name, transcription count and a status badge; 220 × 290
// (176 × 224 compact). `project` is any object with `name`, `transcriptionCount` and `coverURL`.
// A selected card has a 2 pt accent outline, the others a 1 pt hairline. No action of its own.
Rectangle {
    id: card

    property var project
    property bool isSelected: false
    property bool compact: false
    readonly property int count: project ? project.transcriptionCount : 0

    implicitWidth: compact ? 176 : 220
    implicitHeight: compact ? 224 : 290
    radius: 18
    color: SystemStyle.background
    border.width: isSelected ? 2 : 1
    border.color: isSelected ? Brand.accent : Brand.line

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: card.compact ? 12 : 16
        spacing: card.compact ? 9 : 14

        ProjectCoverView {
            Layout.fillWidth: true
            Layout.preferredHeight: card.compact ? 82 : 120
            source: card.project ? card.project.coverURL : undefined
        }
        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: card.project ? card.project.name : ""
            textFormat: Text.PlainText
            font: SystemStyle.headline
            color: Brand.ink
            maximumLineCount: 1
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
        }
        Text {
            objectName: "countLine"
            Layout.fillWidth: true
            text: ProjectCardText.countText(card.count)
            textFormat: Text.PlainText
            font: SystemStyle.callout
            color: SystemStyle.secondaryLabel
            elide: Text.ElideRight
        }
        StatusBadge {
            objectName: "badge"
            title: ProjectCardText.badgeText(card.count)
            tone: StatusBadge.Tone.Info
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
