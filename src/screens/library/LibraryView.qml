import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The transcriptions page: the title with the count, the search, the filter and add buttons, and
// the list (or the empty state). An opened transcription replaces the whole page by its workspace
// until the workspace closes; the search, filter and selection stay in the store meanwhile.
Rectangle {
    id: page

    required property ProjectStore store
    required property WorkspaceTools tools
    // A DesktopServices: opens and reveals files, and chooses the export folder.
    property var desktop: null
    property var audioOutputFactory: null
    // The workspace's screens by their property names (chartEditorScreen, scoreReaderScreen).
    required property var workspaceScreens
    // The id of the transcription open in the workspace; empty shows the list.
    property string readerProjectID

    readonly property alias rules: rules
    readonly property alias workspace: workspaceLoader.item
    readonly property bool hasOpenProject: readerProjectID !== ""
    readonly property real contentWidth: width - 76
    // The widths of the header's parts in their wide forms, to pick the first form that fits.
    readonly property real titleRowWidth: titleText.implicitWidth + 14 + subtitleText.implicitWidth
    readonly property real buttonsWidth: 32 + 10 + 32 + 10 + addButton.implicitWidth
    readonly property real actionsRowWidth: 420 + 14 + buttonsWidth
    readonly property bool headerInOneRow: titleRowWidth + 14 + actionsRowWidth <= contentWidth
    readonly property bool titleInOneRow: titleRowWidth <= contentWidth
    readonly property bool actionsInOneRow: actionsRowWidth <= contentWidth
    readonly property bool allButtons: buttonsWidth <= contentWidth

    signal importAudio

    color: Brand.appBackground

    function openPendingProject() {
        const id = rules.takePendingProject();
        if (id !== "")
            page.readerProjectID = id;
    }

    Component.onCompleted: openPendingProject()

    TranscriptionLibraryModel {
        id: rules
        listing: page.store ? page.store.listing : null
        desktop: page.desktop
        onMessageChanged: {
            if (rules.message !== "")
                libraryAlert.open();
        }
    }

    MessageAlert {
        id: libraryAlert
        objectName: "libraryAlert"
        title: rules.messageTitle
        message: rules.message
        folder: rules.messageFolder
        onClosed: rules.dismissMessage()
    }

    Connections {
        target: page.store

        function onPendingReaderProjectIDChanged() {
            page.openPendingProject();
        }
    }

    // The workspace is made afresh for each opened transcription.
    onReaderProjectIDChanged: {
        if (page.readerProjectID === "")
            workspaceLoader.setSource("");
        else
            workspaceLoader.setSource("qrc:/qt-project.org/imports/Brisola/Screens/TranscriptionWorkspaceView.qml", Object.assign({
                        "objectName": "transcriptionWorkspace",
                        "projectID": page.readerProjectID,
                        "store": page.store,
                        "tools": page.tools,
                        "desktop": page.desktop,
                        "audioOutputFactory": page.audioOutputFactory
                    }, page.workspaceScreens));
    }

    Loader {
        id: workspaceLoader
        objectName: "workspaceLoader"
        anchors.fill: parent
    }

    Connections {
        target: workspaceLoader.item
        ignoreUnknownSignals: true

        function onClose() {
            page.readerProjectID = "";
        }
    }

    ColumnLayout {
        objectName: "libraryList"
        anchors.fill: parent
        anchors.leftMargin: 38
        anchors.rightMargin: 38
        anchors.topMargin: 34
        anchors.bottomMargin: 34
        visible: !page.hasOpenProject
        spacing: 26

        GridLayout {
            objectName: "libraryHeader"
            Layout.fillWidth: true
            columns: page.headerInOneRow ? 3 : 1
            columnSpacing: 14
            rowSpacing: 16

            GridLayout {
                columns: page.titleInOneRow ? 2 : 1
                columnSpacing: 14
                rowSpacing: 5

                BrizText {
                    id: titleText
                    Layout.alignment: page.titleInOneRow ? Qt.AlignBaseline : Qt.AlignLeft
                    text: "Transcriptions"
                    size: 38
                    weight: Font.Bold
                }
                Text {
                    id: subtitleText
                    objectName: "librarySubtitle"
                    Layout.alignment: page.titleInOneRow ? Qt.AlignBaseline : Qt.AlignLeft
                    text: rules.subtitle
                    textFormat: Text.PlainText
                    font: SystemStyle.system(SystemStyle.title3.pixelSize, Font.Bold)
                    color: SystemStyle.secondaryLabel
                }
            }
            Item {
                Layout.fillWidth: true
                visible: page.headerInOneRow
            }
            GridLayout {
                Layout.fillWidth: !page.headerInOneRow
                columns: page.actionsInOneRow ? 2 : 1
                columnSpacing: 14
                rowSpacing: 12

                BrandSearchField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 220
                    Layout.preferredWidth: 420
                    Layout.maximumWidth: 420
                    text: page.store.query
                    onEdited: text => page.store.query = text
                }
                RowLayout {
                    spacing: 10

                    IconButton {
                        id: clearFilter
                        objectName: "clearFilterButton"
                        visible: page.allButtons
                        systemImage: "line.3.horizontal.decrease"
                        enabled: page.store.selectedFilter !== ""
                        Accessible.name: "Clear the chart type filter"
                        onClicked: page.store.selectedFilter = ""

                        HelpTip {
                            text: "Clear the chart type filter"
                            visible: clearFilter.hovered
                        }
                    }
                    IconButton {
                        objectName: "sortButton"
                        visible: page.allButtons
                        systemImage: "arrow.up.arrow.down"
                        enabled: false
                    }
                    PrimaryButton {
                        id: addButton
                        objectName: "addButton"
                        visible: page.allButtons
                        title: "Add"
                        systemImage: "plus"
                        onClicked: page.importAudio()
                    }
                    IconButton {
                        objectName: "addIconButton"
                        visible: !page.allButtons
                        systemImage: "plus"
                        Accessible.name: "Add"
                        onClicked: page.importAudio()
                    }
                }
            }
        }

        TranscriptionTable {
            objectName: "transcriptionTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.store.filteredProjects.count > 0
            store: page.store
            rules: rules
            onOpenReader: id => page.readerProjectID = id
        }
        TranscriptionEmptyState {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.store.filteredProjects.count === 0
            onImportAudio: page.importAudio()
        }
    }
}
