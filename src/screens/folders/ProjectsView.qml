pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The "projects" page: the project folders as a grid of cards (or the empty state), a tapped card
// opened in place, and the inspector beside them from 980 wide. Compact below 760 wide; both
// widths are the whole page's. The page keeps only the id of the open folder.
Rectangle {
    id: page

    required property ProjectStore store
    // Makes the workspace for a transcription opened in a folder; none leaves rows selectable only.
    property Component workspace: null
    property string openedCollectionID: ""

    readonly property var selectedFolder: store.selectedCollection
    readonly property bool compact: width < 760
    readonly property bool showsInspector: width >= 980
    readonly property bool isFolderOpen: openedCollectionID !== "" && ProjectFolderText.containsID(store.collections, openedCollectionID)
    readonly property real padding: compact ? 20 : 28
    readonly property real cardWidth: compact ? 176 : 220
    readonly property real gridSpacing: compact ? 14 : 24

    // Asks the root view for the new-folder sheet.
    signal createProject

    color: Brand.appBackground

    function open(folderID: string) {
        store.selectedCollectionID = folderID;
        // Each opening starts with an empty search and the list.
        folderView.query = "";
        folderView.readerProjectID = "";
        openedCollectionID = folderID;
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProjectFolderLibraryView {
                id: folderView
                objectName: "folderView"
                anchors.fill: parent
                visible: page.isFolderOpen
                store: page.store
                workspace: page.workspace
                collection: ProjectFolderText.folderWithID(page.store.collections, page.openedCollectionID)
                onClose: page.openedCollectionID = ""
            }

            Flickable {
                id: scroller
                objectName: "folderGrid"
                anchors.fill: parent
                visible: !page.isFolderOpen
                contentWidth: width
                contentHeight: column.implicitHeight + 2 * page.padding
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {
                    policy: scroller.contentHeight > scroller.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                ColumnLayout {
                    id: column
                    x: page.padding
                    y: page.padding
                    width: scroller.width - 2 * page.padding
                    spacing: 22

                    // Title and button side by side while they fit, else the button below.
                    GridLayout {
                        id: header
                        readonly property bool fitsRow: headerTitle.implicitWidth + createButton.implicitWidth + 8 <= column.width
                        Layout.fillWidth: true
                        columns: fitsRow ? 3 : 1
                        columnSpacing: 8
                        rowSpacing: 16

                        PageHeader {
                            id: headerTitle
                            title: "Projects"
                            subtitle: "Organize your songs, arrangements and sessions."
                        }
                        Item {
                            visible: header.fitsRow
                            Layout.fillWidth: true
                        }
                        PrimaryButton {
                            id: createButton
                            objectName: "newFolderButton"
                            title: "New folder"
                            systemImage: "plus"
                            onClicked: page.createProject()
                        }
                    }

                    // Beside the grid the inspector says it; without the inspector the grid does.
                    Text {
                        objectName: "foldersError"
                        Layout.fillWidth: true
                        visible: !page.showsInspector && page.store.foldersError !== ""
                        text: page.store.foldersError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SystemStyle.callout
                        color: SystemStyle.orange
                    }

                    ProjectEmptyState {
                        objectName: "emptyState"
                        Layout.fillWidth: true
                        Layout.topMargin: 60
                        visible: page.store.collections.count === 0
                        onCreate: page.createProject()
                    }

                    // As many columns as fit; each at least a card wide, the card at its leading edge.
                    Grid {
                        id: grid
                        readonly property int fitting: Math.max(1, Math.floor((column.width + page.gridSpacing) / (page.cardWidth + page.gridSpacing)))
                        readonly property real cellWidth: (column.width - (fitting - 1) * page.gridSpacing) / fitting
                        Layout.fillWidth: true
                        visible: page.store.collections.count > 0
                        columns: fitting
                        columnSpacing: page.gridSpacing
                        rowSpacing: page.gridSpacing

                        Repeater {
                            model: page.store.collections
                            delegate: Item {
                                id: cell

                                required property string id
                                required property string name
                                required property var transcriptionCount
                                required property var coverURL

                                width: grid.cellWidth
                                height: card.height

                                ProjectCard {
                                    id: card
                                    objectName: "folderCard"
                                    width: implicitWidth
                                    height: implicitHeight
                                    compact: page.compact
                                    isSelected: page.selectedFolder.id === cell.id
                                    project: ({
                                            "name": cell.name,
                                            "transcriptionCount": cell.transcriptionCount,
                                            "coverURL": cell.coverURL
                                        })

                                    TapHandler {
                                        onTapped: page.open(cell.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "inspectorDivider"
            visible: page.showsInspector
            Layout.fillHeight: true
            implicitWidth: 1
            color: Brand.line
        }

        ProjectInspector {
            objectName: "inspector"
            visible: page.showsInspector
            Layout.fillHeight: true
            Layout.preferredWidth: 360
            store: page.store
        }
    }
}
