pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The transcription list: compact rows below 900 of its own width, else the column header and
// wide rows. Rows are built only as they scroll into view. One click selects a row and opens it;
// a right click offers "Open" and "Show in Files".
Item {
    id: table

    required property ProjectStore store
    // Opens and reveals the rows' files.
    required property TranscriptionLibraryModel rules
    // The transcriptions to show; null shows the store's filtered list.
    property ProjectListModel projects: null

    readonly property bool compact: TranscriptionText.isCompact(width)
    readonly property alias list: list
    readonly property alias menu: menu

    signal openReader(string projectID)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TranscriptionHeader {
            objectName: "transcriptionHeader"
            Layout.fillWidth: true
            visible: !table.compact
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            visible: !table.compact
            color: Brand.line
        }
        ListView {
            id: list
            objectName: "transcriptionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: table.projects ? table.projects : table.store.filteredProjects
            spacing: table.compact ? 10 : 2
            topMargin: table.compact ? 4 : 0
            bottomMargin: table.compact ? 4 : 0
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            // Shown at rest whenever the list runs past its bottom, so a user sees that it scrolls.
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight + list.topMargin + list.bottomMargin > list.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            delegate: Item {
                id: entry

                required property var model
                readonly property bool isSelected: table.store.selectedID !== "" && table.store.selectedID === entry.model.id

                objectName: "transcriptionRow"
                width: ListView.view.width
                height: form.implicitHeight

                TranscriptionRow {
                    id: form
                    width: entry.width
                    project: entry.model
                    isSelected: entry.isSelected
                    compact: table.compact
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: mouse => {
                        const id = entry.model.id;
                        if (mouse.button === Qt.RightButton) {
                            menu.projectID = id;
                            menu.popup();
                            return;
                        }
                        table.store.selectedID = id;
                        table.openReader(id);
                    }
                }
            }
        }
    }

    BrandMenu {
        id: menu
        objectName: "rowMenu"

        property string projectID

        BrandMenuItem {
            objectName: "openItem"
            text: "Open"
            systemImage: "doc"
            onTriggered: table.rules.open(menu.projectID)
        }
        BrandMenuItem {
            objectName: "revealItem"
            text: "Show in Files"
            systemImage: "folder"
            onTriggered: table.rules.reveal(menu.projectID)
        }
    }
}
