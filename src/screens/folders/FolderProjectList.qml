pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The transcriptions of an open folder: title, artist, key, tempo and length in rows; a click
// selects the row in the store and asks to open it.
ColumnLayout {
    id: table

    required property ProjectStore store
    property alias model: list.model

    signal openReader(string projectID)

    spacing: 0

    component HeaderCell: Text {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        textFormat: Text.PlainText
        font: SystemStyle.system(11, Font.Bold)
        color: SystemStyle.secondaryLabel
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 34
        color: "transparent"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12

            HeaderCell {
                text: "Title"
                Layout.preferredWidth: 3
            }
            HeaderCell {
                text: "Artist"
                Layout.preferredWidth: 2
            }
            HeaderCell {
                text: "Key"
            }
            HeaderCell {
                text: "BPM"
            }
            HeaderCell {
                text: "Length"
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Brand.line
        }
    }

    ListView {
        id: list
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Rectangle {
            id: rowItem

            required property string id
            required property string title
            required property string artist
            required property string key
            required property var bpm
            required property string durationText

            readonly property bool selected: table.store.selectedID === rowItem.id

            objectName: "folderRow"
            width: list.width
            height: 48
            color: selected ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.14) : hover.hovered ? Brand.soft : "transparent"

            HoverHandler {
                id: hover
            }
            TapHandler {
                onTapped: {
                    table.store.selectedID = rowItem.id;
                    table.openReader(rowItem.id);
                }
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12

                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    text: rowItem.title
                    textFormat: Text.PlainText
                    font: SystemStyle.system(13, Font.Bold)
                    color: Brand.ink
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    text: rowItem.artist
                    textFormat: Text.PlainText
                    font: SystemStyle.body
                    color: SystemStyle.secondaryLabel
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: rowItem.key
                    textFormat: Text.PlainText
                    font: SystemStyle.body
                    color: Brand.ink
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: rowItem.bpm === undefined || rowItem.bpm === null ? "--" : String(rowItem.bpm)
                    textFormat: Text.PlainText
                    font: SystemStyle.body
                    color: Brand.ink
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: rowItem.durationText
                    textFormat: Text.PlainText
                    font: SystemStyle.body
                    color: SystemStyle.secondaryLabel
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Brand.line
                opacity: 0.6
            }
        }
    }
}
