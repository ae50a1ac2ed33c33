import QtQuick
import Brisola.Ui
import Brisola.Reader

// The reader screen under the workspace top bar, for looking at it.
Rectangle {
    id: root

    required property var fixture
    required property string projectID
    property alias reader: reader

    color: Brand.canvas

    WorkspaceTools {
        id: workspaceTools
    }

    WorkspaceTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        tools: workspaceTools
        outputSelection: "Chart"
        compact: root.width < 860
    }

    ScoreReaderView {
        id: reader
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        projectID: root.projectID
        store: root.fixture.store
        tools: workspaceTools
        audioOutputFactory: root.fixture.factory
    }
}
