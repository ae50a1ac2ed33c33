pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The side panel of the folders page for the store's selected folder: cover, name, counts and
// last update, its transcriptions, and (for the user's own folders) adding and removing them,
// renaming, a new cover and deleting after a question.
Rectangle {
    id: inspector

    required property ProjectStore store
    property bool isAdding: false
    property string addQuery: ""
    property bool isRenaming: false
    // What the last cover or name change left to say when it did not go through.
    property string notice: ""

    readonly property var folder: store.selectedCollection
    readonly property bool hasFolder: folder.id !== undefined
    readonly property bool canEdit: store.canEditSelectedCollection
    readonly property bool addMode: isAdding && canEdit
    readonly property string shownNotice: store.foldersError !== "" ? store.foldersError : notice

    color: SystemStyle.background

    // A value over its label; the two metrics share their row equally.
    component Metric: Column {
        id: metric
        property string value
        property string label
        width: metrics.width / 2
        spacing: 4

        Text {
            objectName: "metricValue"
            text: metric.value
            textFormat: Text.PlainText
            font: SystemStyle.system(SystemStyle.title3.pointSize, Font.Bold)
            color: Brand.ink
        }
        Text {
            text: metric.label
            textFormat: Text.PlainText
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
    }

    function toggleAdding() {
        isAdding = !isAdding;
        addQuery = "";
    }

    function beginRename() {
        if (!canEdit || !hasFolder)
            return;
        nameField.text = folder.name;
        isRenaming = true;
        nameField.forceActiveFocus();
        nameField.selectAll();
    }

    function commitRename() {
        if (!isRenaming)
            return;
        isRenaming = false;
        const before = store.status;
        store.renameCollection(folder.id, nameField.text);
        notice = store.status !== before ? store.status : "";
    }

    function chooseCover(url) {
        const before = store.status;
        store.setCollectionCover(folder.id, url);
        notice = store.status !== before && store.status !== "Cover updated" ? store.status : "";
    }

    onFolderChanged: {
        isRenaming = false;
        notice = "";
    }

    ProjectFilterModel {
        id: addable
        source: inspector.store.projects
        query: inspector.addQuery
        excludedIDs: inspector.hasFolder ? inspector.folder.projectIDs : []
    }

    // The cover comes through the store's file panel, which starts where the last cover was found.
    Connections {
        target: inspector.store

        function onCollectionCoverPicked(folderID: string, image: url) {
            if (inspector.hasFolder && folderID === inspector.folder.id)
                inspector.chooseCover(image);
        }
    }

    EmptyStateView {
        objectName: "noProject"
        anchors.fill: parent
        anchors.margins: 22
        visible: !inspector.hasFolder
        title: "No project"
        detail: "Select or create a project."
        systemImage: "folder"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 18
        visible: inspector.hasFolder

        ProjectCoverUploader {
            objectName: "coverTile"
            url: inspector.folder.coverURL
            enabled: inspector.canEdit
            onClicked: inspector.store.pickCollectionCover(inspector.folder.id)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PlainButton {
                id: nameButton
                objectName: "nameButton"
                Layout.fillWidth: true
                visible: !inspector.isRenaming
                enabled: inspector.canEdit
                Accessible.name: "Rename folder"
                ToolTip.visible: hovered && inspector.canEdit
                ToolTip.text: "Click to rename"
                ToolTip.delay: 600
                onClicked: inspector.beginRename()
                contentItem: Text {
                    objectName: "folderName"
                    text: inspector.hasFolder ? inspector.folder.name : ""
                    textFormat: Text.PlainText
                    font.family: SystemStyle.title2.family
                    font.pointSize: SystemStyle.title2.pointSize
                    font.bold: true
                    font.underline: nameButton.hovered && inspector.canEdit
                    color: Brand.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                visible: inspector.isRenaming
                font: SystemStyle.system(SystemStyle.title2.pointSize, Font.Bold)
                color: Brand.ink
                onAccepted: inspector.commitRename()
                onActiveFocusChanged: if (!activeFocus)
                    inspector.commitRename()
                Keys.onEscapePressed: inspector.isRenaming = false
                background: Rectangle {
                    radius: 6
                    color: "white"
                    border.width: 2
                    border.color: Brand.accent
                }
            }
            PlainButton {
                objectName: "deleteButton"
                visible: inspector.canEdit
                Accessible.name: "Delete folder"
                onClicked: deleteQuestion.open()
                contentItem: SymbolIcon {
                    name: "trash"
                    size: 17
                    weight: Font.Normal
                    color: Brand.ink
                }
            }
        }

        Text {
            objectName: "notice"
            Layout.fillWidth: true
            visible: inspector.shownNotice !== ""
            text: inspector.shownNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SystemStyle.callout
            color: SystemStyle.orange
        }

        StatusBadge {
            objectName: "countBadge"
            title: ProjectFolderText.countText(inspector.hasFolder ? inspector.folder.transcriptionCount : 0)
            tone: StatusBadge.Tone.Info
        }

        Row {
            id: metrics
            Layout.fillWidth: true

            Metric {
                objectName: "countMetric"
                value: String(inspector.hasFolder ? inspector.folder.transcriptionCount : 0)
                label: "Transcriptions"
            }
            Metric {
                objectName: "updatedMetric"
                value: inspector.hasFolder ? ProjectFolderText.updatedText(inspector.folder.updated) : ""
                label: "Updated"
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Brand.line
        }

        RowLayout {
            Layout.fillWidth: true

            SectionHeader {
                objectName: "sectionTitle"
                Layout.fillWidth: true
                title: inspector.addMode ? "Add" : "Transcriptions"
            }
            PlainButton {
                objectName: "addButton"
                visible: inspector.canEdit
                onClicked: inspector.toggleAdding()
                contentItem: Text {
                    text: inspector.isAdding ? "Done" : "Add"
                    textFormat: Text.PlainText
                    font: SystemStyle.system(SystemStyle.callout.pointSize, Font.Bold)
                    color: Brand.accent
                }
            }
        }

        FolderSearchField {
            objectName: "addSearch"
            Layout.fillWidth: true
            visible: inspector.addMode
            text: inspector.addQuery
            onTextChanged: inspector.addQuery = text
        }

        ListView {
            id: rows
            objectName: "inspectorRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: inspector.addMode ? addable : inspector.store.selectedCollectionProjects
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            delegate: FolderProjectRow {
                id: projectRow

                required property string id
                required title
                required key
                required bpm

                objectName: inspector.addMode ? "addRow" : "memberRow"
                width: rows.width - 4
                tappable: inspector.addMode
                leadingCircle: inspector.addMode
                onTapped: inspector.store.toggle(projectRow.id, inspector.folder.id)

                PlainButton {
                    objectName: "removeButton"
                    visible: !inspector.addMode && inspector.canEdit
                    Accessible.name: "Remove from folder"
                    onClicked: inspector.store.remove(projectRow.id, inspector.folder.id)
                    contentItem: SymbolIcon {
                        name: "xmark"
                        size: 13
                        weight: Font.Normal
                        color: SystemStyle.secondaryLabel
                    }
                }
            }
        }
    }

    Popup {
        id: deleteQuestion
        objectName: "deleteQuestion"
        modal: true
        focus: true
        width: 420
        padding: 24
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape

        background: Rectangle {
            radius: 14
            color: SystemStyle.background
            border.width: 1
            border.color: Brand.line
        }

        contentItem: ColumnLayout {
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: "Delete \u201c" + (inspector.hasFolder ? inspector.folder.name : "") + "\u201d?"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SystemStyle.system(17, Font.Bold)
                color: Brand.ink
            }
            Text {
                Layout.fillWidth: true
                text: "The folder goes away; its transcriptions stay in your library."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SystemStyle.body
                color: SystemStyle.secondaryLabel
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Item {
                    Layout.fillWidth: true
                }
                SecondaryButton {
                    objectName: "cancelDelete"
                    title: "Cancel"
                    onClicked: deleteQuestion.close()
                }
                PrimaryButton {
                    objectName: "confirmDelete"
                    title: "Delete"
                    systemImage: "trash"
                    onClicked: {
                        deleteQuestion.close();
                        inspector.store.deleteSelectedCollection();
                    }
                }
            }
        }
    }
}
