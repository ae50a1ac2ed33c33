import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The project-folders page without folders: "No projects" and a "New project" button.
Item {
    id: state

    signal create

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 16

        EmptyStateView {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 120
            title: "No projects"
            detail: "Create a project to group songs from the same rehearsal or session."
            systemImage: "folder"
        }
        PrimaryButton {
            objectName: "newProjectButton"
            Layout.alignment: Qt.AlignHCenter
            title: "New project"
            systemImage: "plus"
            onClicked: state.create()
        }
    }
}
