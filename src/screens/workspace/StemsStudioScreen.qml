import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.Stems

// The stems studio in the workspace, under the workspace's interface.
Item {
    id: holder

    required property string projectID
    required property ProjectStore store
    required property WorkspaceTools tools
    required property var audioOutputFactory
    // The application's DesktopServices: asks for the export's folder and shows the exported stems.
    property var desktop: null
    // Set by the workspace: leads back to its list.
    property var close: null

    signal showChart

    objectName: "stemsStudio"

    StemsStudioView {
        objectName: "stemsStudioView"
        anchors.fill: parent
        focus: true
        projectID: holder.projectID
        store: holder.store
        tools: holder.tools
        audioOutputFactory: holder.audioOutputFactory
        desktop: holder.desktop
        close: () => {
            const done = holder.close;
            if (typeof done === "function")
                done();
        }
        onShowChart: holder.showChart()
    }
}
