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

                width: parent ? parent.width : 0
                height: parent ? parent.height : 0

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    WorkspaceTopBar {
                        objectName: "topBar"
                        Layout.fillWidth: true
                        tools: Fixture.tools
                        outputSelection: "Chart"
                        // As in the workspace: a sidebar button, compact below 900.
                        toggleSidebar: () => {}
                        compact: host.width < 900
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
            // The tools are made over frames: whole once the bar's loader holds them.
            tryVerify(() => find(bar, "accessory").item !== null);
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

        // The workspace at the window's least size leaves 624 of 700 beside its sidebar.
        function test_everyToolStaysInsideAndTheTitleKeepsItsFirstWord_data() {
            return [{
                    "tag": "700 wide",
                    "width": 624
                }, {
                    "tag": "1024 wide",
                    "width": 948
                }, {
                    "tag": "1440 wide",
                    "width": 1364
                }];
        }

        function test_everyToolStaysInsideAndTheTitleKeepsItsFirstWord(data) {
            const id = Fixture.transcription({
                    "name": "narrow-" + data.width
                });
            const host = createTemporaryObject(hostComponent, root, {
                    "projectID": id
                });
            host.width = data.width;
            const bar = find(host, "topBar");
            // The tools are made over frames: whole once the bar's loader holds them.
            tryVerify(() => find(bar, "accessory").item !== null);
            waitForRendering(bar);
            compare(bar.width, data.width);
            const row = find(bar, "row");
            const inside = item => {
                const at = item.mapToItem(bar, 0, 0);
                return at.x >= 0 && at.x + item.width <= bar.width + 0.5;
            };
            for (let i = 0; i < row.children.length; ++i) {
                const item = row.children[i];
                if (item.visible && item.width > 0)
                    verify(inside(item), "bar item " + i + " " + item.objectName);
            }
            const tools = find(bar, "accessory").item;
            for (let i = 0; i < tools.children.length; ++i) {
                const tool = tools.children[i];
                if (tool.visible)
                    verify(inside(tool), tool.objectName);
            }
            // Every menu says what it holds: a text or a symbol beside its chevron.
            for (const name of ["editMenu", "transposeMenu"])
                verify(find(bar, name).text !== "", name);

            const title = find(bar, "title");
            const metrics = Qt.createQmlObject("import QtQuick; TextMetrics {}", host);
            metrics.font = title.font;
            metrics.text = "Blue";
            verify(title.width + 0.5 >= metrics.advanceWidth, title.width + " < " + metrics.advanceWidth);

            // Whatever left the row is in the More menu.
            const narrow = !find(bar, "exportMenu").visible;
            compare(find(bar, "moreMenu").visible, narrow);
            compare(find(bar, "separateTracksButton").visible, !narrow);
        }

        function test_theToolbarActsOnTheEditor() {
            const id = Fixture.transcription({
                    "name": "toolbar"
                });
            const host = createTemporaryObject(hostComponent, root, {
                    "projectID": id
                });
            const bar = find(host, "topBar");
            // The tools are made over frames: whole once the bar's loader holds them.
            tryVerify(() => find(bar, "accessory").item !== null);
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
