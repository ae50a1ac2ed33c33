import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.Stems

// The stems studio in the workspace: the workspace's interface, with the studio's close as a route.
Item {
    id: holder

    required property string projectID
    required property ProjectStore store
    required property WorkspaceTools tools
    required property var outputFactory

    signal showChart
    signal close

    objectName: "stemsStudio"

    StemsStudioView {
        objectName: "stemsStudioView"
        anchors.fill: parent
        focus: true
        projectID: holder.projectID
        store: holder.store
        tools: holder.tools
        audioOutputFactory: holder.outputFactory
        close: () => holder.close()
        onShowChart: holder.showChart()
    }
}
