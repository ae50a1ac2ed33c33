import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens
import Brisola.ScreensTestSupport

Item {
    id: root
    width: 1440
    height: 900

    Component {
        id: libraryComponent
        FolderLibrary {
        }
    }

    Component {
        id: pageComponent
        ProjectsView {
            height: 900
        }
    }

    Component {
        id: sheetComponent
        CreateProjectSheet {
        }
    }

    TestCase {
        name: "ProjectsView"
        when: windowShown

        property var library
        property var page

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function make(width) {
            page = createTemporaryObject(pageComponent, root, {
                    "store": library.store,
                    "width": width
                });
            verify(page);
            waitForRendering(page);
            return page;
        }

        // Stores outlive the pages made over them; they go at the end.
        property var libraries: []

        function init() {
            library = libraryComponent.createObject(root);
            libraries.push(library);
        }

        function cleanupTestCase() {
            for (const made of libraries)
                made.destroy();
        }

        // The usual library: three songs, two folders; "Gigs" holds two of them.
        function seed() {
            library.setTranscriptions([
                    {"title": "blue in green", "artist": "miles", "key": "Dm", "bpm": 64},
                    {"title": "So What", "artist": "the quintet", "key": "Dm"},
                    {"title": "Autumn Leaves", "artist": "chet"}]);
            library.addFolder("Rehearsal", []);
            return library.addFolder("Gigs", ["/library/blue in green", "/library/So What"]);
        }

        function cards() {
            const grid = findChild(page, "folderGrid");
            const found = [];
            const walk = item => {
                const kids = item.children || [];
                for (let i = 0; i < kids.length; ++i) {
                    const child = kids[i];
                    if (child.objectName === "folderCard")
                        found.push(child);
                    walk(child);
                }
            };
            walk(grid);
            return found;
        }

        function card(name) {
            return cards().find(c => c.project.name === name);
        }

        function inspector() {
            return findChild(page, "inspector");
        }

        function folderView() {
            return findChild(page, "folderView");
        }

        function cardCount(name) {
            return card(name).project.transcriptionCount;
        }

        function test_compactBelow760(data) {
            seed();
            make(data.width);
            compare(page.compact, data.compact);
            compare(findChild(page, "folderGrid").contentItem.children[0].x, data.padding);
            const first = cards()[0];
            compare(first.width, data.cardWidth);
            compare(first.height, data.cardHeight);
            compare(page.gridSpacing, data.spacing);
        }
        function test_compactBelow760_data() {
            return [
                {"tag": "759", "width": 759, "compact": true, "padding": 20, "cardWidth": 176, "cardHeight": 224, "spacing": 14},
                {"tag": "760", "width": 760, "compact": false, "padding": 28, "cardWidth": 220, "cardHeight": 290, "spacing": 24}];
        }

        function test_inspectorFrom980(data) {
            seed();
            make(data.width);
            compare(findChild(page, "inspectorDivider").visible, data.inspector);
            compare(inspector().visible, data.inspector);
            if (data.inspector) {
                compare(inspector().width, 360);
                compare(inspector().mapToItem(page, 0, 0).x, data.width - 360);
            }
        }
        function test_inspectorFrom980_data() {
            return [
                {"tag": "979", "width": 979, "inspector": false},
                {"tag": "980", "width": 980, "inspector": true}];
        }

        function test_noFoldersAndAnEmptyLibraryShowTheEmptyState() {
            make(1200);
            verify(findChild(page, "emptyState").visible);
            compare(cards().length, 0);
            verify(findChild(inspector(), "noProject").visible);
            const asked = signalSpy.createObject(page, {"target": page, "signalName": "createProject"});
            mouseClick(findChild(page, "newProjectButton"));
            compare(asked.count, 1);
            mouseClick(findChild(page, "newFolderButton"));
            compare(asked.count, 2);
        }

        function test_aLibraryWithoutFoldersShowsTheLocalLibraryFirstSelected() {
            library.setTranscriptions([{"title": "Solo"}]);
            make(1200);
            compare(cards().length, 1);
            compare(cards()[0].project.name, "Local library");
            verify(cards()[0].isSelected);
        }

        function test_creatingAFolderFromTheSheet() {
            seed();
            make(1200);
            const sheet = createTemporaryObject(sheetComponent, root, {"store": library.store});
            page.createProject.connect(() => sheet.open());
            mouseClick(findChild(page, "newFolderButton"));
            tryCompare(sheet, "opened", true);
            const field = findChild(sheet.contentItem, "nameField");
            field.forceActiveFocus();
            keyClick(Qt.Key_S);
            keyClick(Qt.Key_E);
            keyClick(Qt.Key_T);
            mouseClick(findChild(sheet.contentItem, "createButton"));
            tryCompare(sheet, "visible", false);
            compare(cards()[0].project.name, "set");
            verify(cards()[0].isSelected);
            verify(!card("Gigs").isSelected);
            verify(!page.isFolderOpen, "the page stays on the grid");
            compare(library.foldersOnDisk()[0].name, "set");
        }

        // A grid taller than the page shows its scroll bar at rest; a short one shows none.
        function test_theGridShowsThatItScrollsOnlyWhenItRunsPastItsEnd() {
            seed();
            make(1200);
            const grid = findChild(page, "folderGrid");
            const bar = grid.ScrollBar.vertical;
            verify(bar);
            verify(!bar.visible || bar.contentItem.opacity === 0);
            for (let i = 0; i < 16; ++i)
                library.addFolder("Set " + i, []);
            tryVerify(() => grid.contentHeight > grid.height);
            tryVerify(() => bar.visible && bar.contentItem.opacity > 0, 3000, "the scroll bar shows at rest");
        }

        function test_tappingACardSelectsAndOpensIt() {
            seed();
            make(1200);
            verify(cards()[0].isSelected, "the first card is selected before any tap");
            mouseClick(card("Rehearsal"));
            verify(page.isFolderOpen);
            compare(findChild(folderView(), "folderHeader").title, "Rehearsal");
            compare(findChild(inspector(), "folderName").text, "Rehearsal");
            mouseClick(findChild(folderView(), "backButton"));
            verify(!page.isFolderOpen);
            verify(card("Rehearsal").isSelected);
        }

        function test_theFolderSearchIgnoresCaseAndCountsWhatItKeeps() {
            seed();
            make(1200);
            mouseClick(card("Gigs"));
            const view = folderView();
            compare(findChild(view, "folderHeader").subtitle, "2 transcriptions");
            const input = findChild(view, "searchInput");
            input.forceActiveFocus();
            for (const key of ["B", "L", "U", "E"])
                keyClick(key);
            compare(view.query, "BLUE");
            compare(findChild(view, "folderHeader").subtitle, "1 transcription");
            view.query = "QUINTET";
            compare(findChild(view, "folderHeader").subtitle, "1 transcription");
            view.query = "nothing like it";
            compare(findChild(view, "folderHeader").subtitle, "0 transcriptions");
            verify(findChild(view, "emptyFolder").visible);
            verify(!findChild(view, "folderList").visible);
            compare(findChild(inspector(), "countBadge").title, "2 transcriptions", "the badge shows the stored count");
        }

        function test_addingAndRemovingInTheInspectorChangesTheCard() {
            seed();
            make(1200);
            mouseClick(card("Rehearsal"));
            const panel = inspector();
            mouseClick(findChild(panel, "addButton"));
            compare(findChild(panel, "sectionTitle").title, "Add");
            const rows = findChild(panel, "inspectorRows");
            compare(rows.count, 3);
            waitForRendering(rows);
            mouseClick(rows.itemAtIndex(0));
            tryCompare(rows, "count", 2);
            compare(panel.isAdding, true, "the add list stays open");
            compare(findChild(panel, "countBadge").title, "1 transcription");
            compare(findChild(folderView(), "folderHeader").subtitle, "1 transcription");
            mouseClick(findChild(panel, "addButton"));
            compare(findChild(panel, "sectionTitle").title, "Transcriptions");
            compare(rows.count, 1);
            mouseClick(findChild(rows.itemAtIndex(0), "removeButton"));
            tryCompare(rows, "count", 0);
            mouseClick(findChild(folderView(), "backButton"));
            compare(cardCount("Rehearsal"), 0);
            compare(library.foldersOnDisk()[1].count, 0);
        }

        function test_theAddQueryIsClearedAndAddModeSurvivesASelectionChange() {
            seed();
            make(1200);
            const panel = inspector();
            mouseClick(findChild(panel, "addButton"));
            panel.addQuery = "AUTUMN";
            compare(findChild(panel, "inspectorRows").count, 1);
            mouseClick(card("Rehearsal"));
            verify(panel.addMode);
            mouseClick(findChild(panel, "addButton"));
            mouseClick(findChild(panel, "addButton"));
            compare(panel.addQuery, "");
        }

        function test_theLocalLibraryHasNoEditControls() {
            seed();
            make(1200);
            mouseClick(card("Local library"));
            const panel = inspector();
            verify(!findChild(panel, "deleteButton").visible);
            verify(!findChild(panel, "addButton").visible);
            const rows = findChild(panel, "inspectorRows");
            compare(rows.count, 3);
            waitForRendering(rows);
            verify(!findChild(rows.itemAtIndex(0), "removeButton").visible);
        }

        function test_deletingAsksFirstAndKeepsTheTranscriptions() {
            seed();
            make(1200);
            mouseClick(card("Gigs"));
            const panel = inspector();
            const question = findChild(panel, "deleteQuestion");
            mouseClick(findChild(panel, "deleteButton"));
            tryCompare(question, "opened", true);
            mouseClick(findChild(question.contentItem, "cancelDelete"));
            tryCompare(question, "visible", false);
            compare(library.foldersOnDisk().length, 2);
            mouseClick(findChild(panel, "deleteButton"));
            tryCompare(question, "opened", true);
            mouseClick(findChild(question.contentItem, "confirmDelete"));
            tryCompare(question, "visible", false);
            verify(!page.isFolderOpen, "the deleted folder closes");
            compare(cards().length, 2);
            verify(cards()[0].isSelected);
            compare(cards()[0].project.name, "Rehearsal");
            compare(library.store.projects.count, 3);
            compare(library.foldersOnDisk().length, 1);
        }

        function test_renamingAndANewCover() {
            seed();
            make(1200);
            const panel = inspector();
            mouseClick(findChild(panel, "nameButton"));
            const field = findChild(panel, "nameField");
            verify(field.visible);
            field.text = "Tour 2026";
            keyClick(Qt.Key_Return);
            compare(card("Tour 2026").project.name, "Tour 2026");
            compare(library.foldersOnDisk()[0].name, "Tour 2026");

            panel.chooseCover(library.makePicture("cover.png"));
            verify(String(card("Tour 2026").project.coverURL).indexOf("/Covers/") > 0);
            compare(findChild(panel, "notice").visible, false);
            panel.chooseCover(Qt.resolvedUrl("tst_ProjectsView.qml"));
            compare(findChild(panel, "notice").text, "This file is not an image that can be shown: tst_ProjectsView.qml");
        }

        function test_aFailedSaveSaysWhyOnThePage(data) {
            seed();
            make(data.width);
            library.blockFoldersFile();
            library.store.renameCollection(library.store.selectedCollection.id, "Elsewhere");
            const where = data.width >= 980 ? findChild(inspector(), "notice") : findChild(page, "foldersError");
            verify(where.visible);
            verify(where.text.startsWith("Could not save the project folders: "), where.text);
        }
        function test_aFailedSaveSaysWhyOnThePage_data() {
            return [
                {"tag": "inspector", "width": 1200},
                {"tag": "grid", "width": 900}];
        }

        function test_outsideTextsArePlain() {
            library.setTranscriptions([{"title": "<b>bold</b>", "artist": "x"}]);
            library.addFolder("<i>tag</i>", ["/library/<b>bold</b>"]);
            make(1200);
            compare(cards()[0].project.name, "<i>tag</i>");
            compare(findChild(inspector(), "folderName").textFormat, Text.PlainText);
            const rows = findChild(inspector(), "inspectorRows");
            waitForRendering(rows);
            compare(findChild(rows.itemAtIndex(0), "rowTitle").textFormat, Text.PlainText);
        }
    }

    Component {
        id: signalSpy
        SignalSpy {
        }
    }
}
