import QtQuick
import Brisola.Ui
import Brisola.Stems

// The stems studio under the workspace top bar, as the transcription workspace shows it.
Rectangle {
    id: viewer

    required property var store
    required property WorkspaceTools tools
    required property var factory
    required property string projectID
    readonly property alias screen: studio

    color: Brand.canvas

    WorkspaceTopBar {
        id: bar
        width: parent.width
        tools: viewer.tools
    }
    StemsStudioView {
        id: studio
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        projectID: viewer.projectID
        store: viewer.store
        tools: viewer.tools
        audioOutputFactory: viewer.factory
        close: () => Qt.quit()
    }
}
