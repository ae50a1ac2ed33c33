import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Editor

// The fixtures of this test are registered by its program, where the linter cannot see them.
// qmllint disable unqualified

// The chart editor as the transcription workspace shows it: the top bar with the tool slot over
// the screen, and a stand-in for the stems studio it can switch to. `scenario` opens a menu, the
// dock or a state to look at.
ApplicationWindow {
    id: window

    required property var fixture
    required property string projectID
    property string scenario: ""
    property string route: "chart"
    // Room the workspace's sidebar takes at the left.
    property int sidebarWidth: 0

    visible: true
    color: Brand.canvas
    minimumWidth: 700
    minimumHeight: 540

    Rectangle {
        width: window.sidebarWidth
        height: parent.height
        color: Brand.soft
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: window.sidebarWidth
        spacing: 0

        WorkspaceTopBar {
            Layout.fillWidth: true
            tools: window.fixture.tools
            outputSelection: "Chart"
            compact: window.width < 860
        }

        Loader {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: window.route === "chart" ? editor : stems
        }
    }

    Component {
        id: editor

        ChartEditorView {
            projectID: window.projectID
            store: window.fixture.store
            tools: window.fixture.tools
            audioOutputFactory: window.fixture.factory
            close: () => window.route = "library"
            onShowStems: window.route = "stems"
        }
    }

    Component {
        id: stems

        Text {
            text: window.route === "stems" ? "Stems studio" : "Library"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    function find(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const kids = item.children || [];
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name);
            if (found)
                return found;
        }
        return null;
    }

    Timer {
        interval: 2500
        running: window.scenario !== ""
        onTriggered: {
            const screen = area.item;
            const root = window.contentItem;
            switch (window.scenario) {
            case "dock":
                screen.showingSections = true;
                break;
            case "confirm":
                screen.confirmingAnalysis = true;
                break;
            case "analyzing":
                screen.showingSections = true;
                screen.model.analyzeSections();
                break;
            case "transpose":
                screen.model.transposeTo(2);
                window.find(root, "transposeMenu").clicked();
                break;
            case "notes":
                window.find(root, "noteValueMenu").clicked();
                break;
            case "edit":
                window.find(root, "editMenu").clicked();
                break;
            case "playing":
                screen.togglePlayback();
                break;
            case "more":
                window.find(root, "moreMenu").clicked();
                break;
            case "restructure":
                // Changes that reach the loaded page in place.
                screen.model.setMeasuresPerRow(3);
                screen.model.addSection("Bridge");
                break;
            }
        }
    }
}
