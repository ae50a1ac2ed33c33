import QtQuick
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// One opened transcription: the stems studio while asked for, else the chart editor for an
// editable chart, else the score reader. Each screen is made anew when the choice changes, with
// the same interface (projectID, store, tools, audioOutputFactory, close) and its routes
// connected here.
Item {
    id: workspace

    required property string projectID
    required property ProjectStore store
    required property WorkspaceTools tools
    // The application's DesktopServices: the chart export's folder chooser, and handed to the
    // screens that take one.
    property var desktop: null
    // The AudioOutputFactory the playing screens make their outputs with.
    property var audioOutputFactory: null
    // The chart editor and the score reader, named by whoever opens the workspace, so that this
    // module needs neither the web engine nor the reader.
    required property url chartEditorScreen
    required property url scoreReaderScreen
    property url stemsStudioScreen: "StemsStudioScreen.qml"

    readonly property alias model: rules
    readonly property alias screenItem: loader.item
    readonly property alias alert: alert

    // Back to the host's list.
    signal close

    TranscriptionWorkspaceModel {
        id: rules
        listing: workspace.store ? workspace.store.listing : null
        desktop: workspace.desktop
        projectID: workspace.projectID
        onScreenChanged: loader.load()
        onMessageChanged: {
            if (rules.message !== "")
                alert.open();
        }
    }

    Loader {
        id: loader
        objectName: "screenLoader"
        anchors.fill: parent

        function load() {
            const screen = rules.screen;
            const url = screen === "stemsStudio" ? workspace.stemsStudioScreen : screen === "chartEditor" ? workspace.chartEditorScreen : workspace.scoreReaderScreen;
            const inputs = {
                "projectID": workspace.projectID,
                "store": workspace.store,
                "tools": workspace.tools,
                "audioOutputFactory": workspace.audioOutputFactory
            };
            // Only the stems studio reaches the desktop (its export); the other screens have no such input.
            if (screen === "stemsStudio")
                inputs.desktop = workspace.desktop;
            setSource(url, inputs);
        }

        // A screen with a back action (its `close` function slot) leads back to the host's list.
        onLoaded: {
            const screen = item;
            if (screen && screen.close === null)
                screen.close = () => workspace.close();
        }

        Component.onCompleted: load()
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true

        function onShowStems() {
            rules.showStems();
        }
        function onShowChart() {
            rules.showChart();
        }
        function onExportChart() {
            rules.exportFiles();
        }
    }

    MessageAlert {
        id: alert
        objectName: "workspaceAlert"
        title: "Brisola Editor"
        message: rules.message
        onClosed: rules.dismissMessage()
    }
}
