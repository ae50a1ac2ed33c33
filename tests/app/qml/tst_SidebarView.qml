import QtQuick
import QtTest
import Brisola.Ui
import Brisola.App

Item {
    id: root
    width: 400
    height: 800

    Component {
        id: sidebarComponent
        SidebarView {
        }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "selected"
    }

    TestCase {
        name: "SidebarView"
        when: windowShown

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function make(properties) {
            const sidebar = createTemporaryObject(sidebarComponent, root, properties);
            verify(sidebar);
            waitForRendering(sidebar);
            selectedSpy.target = sidebar;
            selectedSpy.clear();
            return sidebar;
        }

        function row(sidebar, id) {
            const found = findChild(sidebar, "row_" + id);
            verify(found, id);
            return found;
        }

        function selectedRows(sidebar) {
            const selected = [];
            for (const id of ["home", "projects", "library", "tips", "settings"])
                if (row(sidebar, id).isSelected)
                    selected.push(id);
            return selected;
        }

        function test_selection_data() {
            return [{
                    "tag": "home",
                    "selection": "home",
                    "selected": ["home"]
                }, {
                    "tag": "tips highlights Brisola Free",
                    "selection": "tips",
                    "selected": ["tips"]
                }, {
                    "tag": "settings",
                    "selection": "settings",
                    "selected": ["settings"]
                }, {
                    "tag": "none",
                    "selection": "",
                    "selected": []
                }, {
                    "tag": "unknown id",
                    "selection": "account",
                    "selected": []
                }, {
                    "tag": "case counts",
                    "selection": "Library",
                    "selected": []
                }];
        }

        function test_selection(data) {
            const sidebar = make({
                    "height": 800,
                    "selection": data.selection
                });
            compare(selectedRows(sidebar), data.selected);
            for (const id of data.selected) {
                const fill = findChild(row(sidebar, id), "fill");
                compare(fill.color, Brand.accent);
                compare(findChild(row(sidebar, id), "title").font.bold, true);
            }
            compare(row(sidebar, "tips").title, "Brisola Free");
        }

        function test_expandedAndCollapsedSizes() {
            const wide = make({
                    "height": 800,
                    "expanded": true
                });
            compare(wide.width, 218);
            compare(row(wide, "home").width, 194);
            compare(row(wide, "settings").width, 194);
            compare(row(wide, "home").height, 48);
            verify(findChild(wide, "sectionLabel").visible);
            verify(findChild(wide, "planCard").visible);
            verify(findChild(wide, "fullLogo").visible);
            compare(findChild(wide, "fullLogo").width, 164);
            compare(findChild(wide, "fullLogo").height, 44);
            const rail = make({
                    "height": 800,
                    "expanded": false
                });
            compare(rail.width, 76);
            for (const id of ["home", "projects", "library", "tips", "settings"]) {
                compare(row(rail, id).width, 48, id);
                compare(row(rail, id).height, 48, id);
                verify(!findChild(row(rail, id), "title").visible, id);
                // The row stays centred in the rail.
                const centre = row(rail, id).mapToItem(rail, 24, 24);
                fuzzyCompare(centre.x, 38, 0.5);
            }
            verify(!findChild(rail, "sectionLabel").visible);
            verify(!findChild(rail, "planCard").visible);
            const logo = findChild(rail, "compactLogo");
            verify(logo.visible);
            compare(logo.width, 38);
            compare(logo.height, 38);
        }

        function test_heightPaddings_data() {
            return [{
                    "tag": "689",
                    "height": 689,
                    "spacer": 14,
                    "footer": 12
                }, {
                    "tag": "690",
                    "height": 690,
                    "spacer": 24,
                    "footer": 18
                }];
        }

        function test_heightPaddings(data) {
            const sidebar = make({
                    "height": data.height
                });
            compare(findChild(sidebar, "topSpacer").height, data.spacer);
            const settings = row(sidebar, "settings");
            const bottom = settings.mapToItem(sidebar, 0, settings.height).y;
            fuzzyCompare(sidebar.height - bottom, data.footer, 0.01);
        }

        function test_hoverShowsTheTitleAsTooltip() {
            const sidebar = make({
                    "height": 800,
                    "expanded": false,
                    "selection": "home"
                });
            const library = row(sidebar, "library");
            compare(library.tint.a, 0.68, "dimmed at rest");
            mouseMove(library, 24, 24);
            tryCompare(library, "hovered", true);
            fuzzyCompare(library.tint.a, 1.0, 0.01);
            const tip = findChild(library, "tooltip");
            compare(tip.text, "Library");
            // Far beyond its delay: what this tells is a tip that never opens.
            tryCompare(tip, "opened", true, 40 * tip.delay);
            mouseMove(root, 390, 790);
            tryCompare(library, "hovered", false);
        }

        function test_clickWritesTheIdAlsoForTheSelectedRow() {
            const sidebar = make({
                    "height": 800,
                    "selection": "library"
                });
            mouseClick(row(sidebar, "projects"));
            compare(selectedSpy.count, 1);
            compare(selectedSpy.signalArguments[0][0], "projects");
            compare(sidebar.selection, "library", "the sidebar keeps no selection of its own");
            mouseClick(row(sidebar, "library"));
            compare(selectedSpy.count, 2);
            compare(selectedSpy.signalArguments[1][0], "library");
            compare(selectedRows(sidebar), ["library"]);
        }
    }
}
