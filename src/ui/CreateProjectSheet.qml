import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

// The new-folder sheet. It edits the library store's drafts in place (`draftProjectName`,
// `draftProjectCoverURL`), so Cancel keeps what was typed and chosen; Create asks the store to
// create the folder and closes whatever the store decided.
Popup {
    id: sheet

    property var store

    modal: true
    focus: true
    width: 520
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
        spacing: 18

        BrizText {
            text: "New folder"
            size: 30
            weight: Font.Bold
        }

        RowLayout {
            spacing: 18
            Layout.fillWidth: true

            ProjectCoverUploader {
                objectName: "coverUploader"
                Layout.alignment: Qt.AlignTop
                url: sheet.store ? sheet.store.draftProjectCoverURL : undefined
                onClicked: if (sheet.store)
                    sheet.store.pickProjectCover()
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 12

                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    placeholderText: "Folder name"
                    text: sheet.store ? sheet.store.draftProjectName : ""
                    font: SystemStyle.body
                    color: Brand.ink
                    onTextEdited: if (sheet.store)
                        sheet.store.draftProjectName = text
                    background: Rectangle {
                        implicitHeight: 30
                        radius: 6
                        color: "white"
                        border.width: nameField.activeFocus ? 2 : 1
                        border.color: nameField.activeFocus ? Brand.accent : Brand.line
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Item {
                Layout.fillWidth: true
            }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: "Cancel"
                font: SystemStyle.body
                onClicked: sheet.close()
                background: Rectangle {
                    implicitWidth: 80
                    implicitHeight: 30
                    radius: 7
                    color: cancelButton.down ? Qt.rgba(0, 0, 0, 0.12) : Qt.rgba(0, 0, 0, 0.06)
                }
            }
            Button {
                id: createButton
                objectName: "createButton"
                text: "Create"
                font: SystemStyle.system(13, Font.Bold)
                onClicked: {
                    if (sheet.store)
                        sheet.store.createProject();
                    sheet.close();
                }
                contentItem: Text {
                    text: createButton.text
                    font: createButton.font
                    color: Brand.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 80
                    implicitHeight: 30
                    radius: 7
                    color: Brand.accent
                    opacity: createButton.down ? 0.8 : 1
                }
            }
        }
    }
}
