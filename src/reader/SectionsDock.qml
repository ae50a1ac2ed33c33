import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Reader

// The ids of this file are used inside its inline components and delegates, which this Qt's
// linter cannot follow.
// qmllint disable unqualified

// The sections popover's content: header with the count, the title field with its add button,
// then one row per section (jump to its page, delete it) or a hint while there are none.
ColumnLayout {
    id: dock

    required property ScoreSectionsModel sections
    signal turnTo(real page)

    width: 280
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        SymbolIcon {
            name: "square.stack.3d.up.fill"
            size: 14
            weight: Font.Bold
            color: Brand.ink
        }
        BrizText {
            text: "Sections"
            size: 14
            weight: Font.Bold
            color: Brand.ink
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "sectionCount"
            text: dock.sections.count.toString()
            textFormat: Text.PlainText
            font: SystemStyle.system(12, Font.Bold)
            color: Brand.accent
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            id: titleField
            objectName: "titleField"
            Layout.fillWidth: true
            placeholderText: "Intro, Verse, Chorus..."
            text: dock.sections.newSectionTitle
            onTextEdited: dock.sections.newSectionTitle = text
            // Return adds nothing: only the button adds.
            Keys.onReturnPressed: event => event.accepted = true
            Keys.onEnterPressed: event => event.accepted = true
        }
        PlainButton {
            objectName: "addSection"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Accessible.name: "Add section"
            onClicked: dock.sections.addSection()
            contentItem: Rectangle {
                radius: 14
                color: Brand.accent
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "plus"
                    size: 12
                    weight: Font.Bold
                    color: Brand.ink
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "sectionList"
        visible: dock.sections.count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 220)
        clip: true
        spacing: 6
        model: dock.sections
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        delegate: Rectangle {
            id: row
            required property int index
            required property string sectionId
            required property string title
            required property real page
            required property string pageLabel

            width: ListView.view.width
            height: rowLayout.implicitHeight + 14
            radius: 8
            color: Brand.soft

            RowLayout {
                id: rowLayout
                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 9
                anchors.topMargin: 7
                anchors.bottomMargin: 7
                spacing: 8

                PlainButton {
                    objectName: "sectionRow" + row.index
                    Layout.fillWidth: true
                    onClicked: dock.turnTo(row.page)
                    contentItem: Column {
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            font: SystemStyle.system(12, Font.Bold)
                            color: Brand.ink
                        }
                        Text {
                            width: parent.width
                            text: row.pageLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: SystemStyle.caption2
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
                PlainButton {
                    objectName: "deleteSection" + row.index
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    Accessible.name: "Delete " + row.title
                    onClicked: dock.sections.deleteSectionWithID(row.sectionId)
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "trash"
                            size: 12
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        objectName: "sectionsHint"
        visible: dock.sections.count === 0
        Layout.fillWidth: true
        spacing: 6
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: "arrow.up.left.and.arrow.down.right"
            size: 11
            color: SystemStyle.secondaryLabel
        }
        Text {
            Layout.fillWidth: true
            text: "Add, drag and resize a section from its corners."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
    }
}
