import QtQuick
import QtQuick.Layouts
import QtTest
import Brisola.Ui
import Brisola.Editor
import EditorTest

// The fixtures of this test are registered by its program, where the linter cannot see them.
// qmllint disable unqualified

// The test case itself is invisible; what it shows lives under this visible root.
Item {
    id: root
    width: 1200
    height: 800

    // A host shaped like the transcription workspace: the top bar over an area that switches
    // between the chart editor and a stand-in for the stems studio.
    TestCase {
        id: testCase
        name: "WorkspaceHook"
        when: windowShown

        Component {
            id: hostComponent

            Item {
                id: host

                property string projectID
                property string route: "chart"

                anchors.fill: parent

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    WorkspaceTopBar {
                        objectName: "topBar"
                        Layout.fillWidth: true
                        tools: Fixture.tools
                        outputSelection: "Chart"
                    }
                    Loader {
                        objectName: "area"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: host.route === "chart" ? editor : standIn
                    }
                }

                Component {
                    id: editor

                    ChartEditorView {
                        projectID: host.projectID
                        store: Fixture.store
                        tools: Fixture.tools
                        audioOutputFactory: Fixture.factory
                        close: () => host.route = "library"
                        onShowStems: host.route = "stems"
                    }
                }
                Component {
                    id: standIn

                    Item {
                        objectName: host.route
                    }
                }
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

        function test_theWorkspaceShowsTheToolsAndFollowsTheRoutes() {
            const id = Fixture.transcription({
                    "name": "hooked"
                });
            const host = createTemporaryObject(hostComponent, root, {
                    "projectID": id
                });
            const bar = find(host, "topBar");
            tryVerify(() => find(bar, "undoButton") !== null);
            verify(find(bar, "transposeMenu") !== null);
            verify(find(bar, "separateTracksButton").visible);
            compare(find(bar, "title").text, "Blue Bossa");
            mouseClick(find(bar, "separateTracksButton"));
            compare(host.route, "stems");
            tryCompare(Fixture.tools, "accessory", null);
            host.route = "chart";
            tryVerify(() => find(bar, "backButton") !== null && find(bar, "backButton").visible);
            mouseClick(find(bar, "backButton"));
            compare(host.route, "library");
            tryCompare(Fixture.tools, "leading", null);
        }

        function test_theToolbarActsOnTheEditor() {
            const id = Fixture.transcription({
                    "name": "toolbar"
                });
            const host = createTemporaryObject(hostComponent, root, {
                    "projectID": id
                });
            const bar = find(host, "topBar");
            tryVerify(() => find(bar, "transposeMenu") !== null);
            const screen = find(host, "area").item;
            const transpose = find(bar, "transposeMenu");
            compare(transpose.text, "C");
            compare(transpose.highlighted, false);
            transpose.menu.itemAt(4).triggered();
            compare(screen.model.transpose, 2);
            compare(screen.player.pitch, 2);
            compare(transpose.text, "D");
            verify(transpose.highlighted);
            const notes = find(bar, "noteValueMenu");
            compare(notes.text, "♩");
            compare(notes.highlighted, false);
            compare(notes.menu.itemAt(0).systemImage, "checkmark.circle.fill");
            compare(find(bar, "tempoChip").text, "120");
            verify(find(bar, "undoButton").enabled);
            mouseClick(find(bar, "undoButton"));
            compare(screen.model.transpose, 0);
            compare(find(bar, "undoButton").enabled, false);
        }
    }
}
