pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// An open project folder: back button, the folder's name with the count of what the search
// keeps, the folder's own search field, and its transcriptions (or "Empty folder"). An opened
// transcription shows in the workspace below the same header.
Rectangle {
    id: view

    required property ProjectStore store
    // The folder as it was opened; its name titles the view only when the store has no selection.
    property var collection: ({})
    // Makes the workspace for an opened transcription; given `projectID` and `close`.
    property Component workspace: null
    property string query: ""
    property string readerProjectID: ""

    readonly property var selected: store.selectedCollection
    readonly property string title: selected.name !== undefined ? selected.name : (collection.name !== undefined ? collection.name : "")
    readonly property alias shownCount: filter.count

    signal close

    color: Brand.appBackground

    ProjectFilterModel {
        id: filter
        source: view.store.selectedCollectionProjects
        query: view.query
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.leftMargin: 38
        anchors.rightMargin: 38
        anchors.topMargin: 34
        anchors.bottomMargin: 34
        spacing: 26

        // One row while title and search fit side by side, else the search goes below.
        GridLayout {
            id: header
            readonly property bool fitsRow: titleRow.implicitWidth + 14 + 220 <= body.width
            Layout.fillWidth: true
            columns: fitsRow ? 3 : 1
            columnSpacing: 14
            rowSpacing: 14

            RowLayout {
                id: titleRow
                Layout.fillWidth: !header.fitsRow
                Layout.maximumWidth: header.fitsRow ? body.width - 14 - 220 : body.width
                spacing: 14

                PlainButton {
                    objectName: "backButton"
                    Accessible.name: "Back to folders"
                    onClicked: view.close()
                    contentItem: SymbolIcon {
                        name: "chevron.left"
                        size: SystemStyle.title3.pointSize + 4
                        weight: Font.Bold
                        color: Brand.ink
                    }
                }
                // The page header's look, with a long name cut short at the end.
                ColumnLayout {
                    id: folderHeader
                    objectName: "folderHeader"
                    property string title: view.title
                    property string subtitle: ProjectFolderText.countText(filter.count)
                    Layout.fillWidth: true
                    spacing: 4

                    BrizText {
                        Layout.fillWidth: true
                        text: folderHeader.title
                        size: 44
                        weight: Font.Bold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        text: folderHeader.subtitle
                        textFormat: Text.PlainText
                        font: SystemStyle.title3
                        color: SystemStyle.secondaryLabel
                    }
                }
            }
            Item {
                visible: header.fitsRow
                Layout.fillWidth: true
            }
            FolderSearchField {
                objectName: "folderSearch"
                Layout.minimumWidth: 220
                Layout.preferredWidth: 360
                Layout.maximumWidth: 360
                text: view.query
                onTextChanged: view.query = text
            }
        }

        Loader {
            objectName: "folderWorkspace"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: view.readerProjectID !== "" && view.workspace !== null
            visible: active
            sourceComponent: view.workspace
            onLoaded: {
                item.projectID = view.readerProjectID;
                item.close = () => view.readerProjectID = "";
            }
        }

        EmptyStateView {
            objectName: "emptyFolder"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !(view.readerProjectID !== "" && view.workspace !== null) && filter.count === 0
            title: "Empty folder"
            detail: "Use Add to put transcriptions here."
            systemImage: "folder"
        }

        FolderProjectList {
            objectName: "folderList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !(view.readerProjectID !== "" && view.workspace !== null) && filter.count > 0
            store: view.store
            model: filter
            onOpenReader: id => view.readerProjectID = id
        }
    }
}
