import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Library
import Brisola.Screens
import Brisola.ScreensTestSupport

TestCase {
    id: testCase
    name: "LibraryView"
    width: 1400
    height: 900
    visible: true
    when: windowShown

    Component {
        id: fixtureComponent
        ScreensFixture {}
    }
    Component {
        id: toolsComponent
        WorkspaceTools {}
    }
    Component {
        id: pageComponent
        LibraryView {}
    }
    Component {
        id: tableComponent
        TranscriptionTable {}
    }
    Component {
        id: rulesComponent
        TranscriptionLibraryModel {}
    }

    property var fixture: null
    property var tools: null

    function init() {
        // Kept to the end of the run: the pages made from them go after the test's cleanup.
        fixture = fixtureComponent.createObject(testCase);
        tools = toolsComponent.createObject(testCase);
    }

    function makePage(width) {
        const page = createTemporaryObject(pageComponent, testCase, {
                "store": fixture.store,
                "tools": tools,
                "desktop": fixture.desktop,
                "workspaceScreens": {
                    "chartEditorScreen": Qt.resolvedUrl("FakeChartEditor.qml"),
                    "scoreReaderScreen": Qt.resolvedUrl("FakeScoreReader.qml")
                },
                "width": width,
                "height": 800
            });
        verify(page);
        return page;
    }

    function rowsOf(list) {
        const rows = [];
        const children = list.contentItem.children;
        for (let i = 0; i < children.length; ++i)
            if (children[i].objectName === "transcriptionRow" && children[i].visible)
                rows.push(children[i]);
        rows.sort((a, b) => a.y - b.y);
        return rows;
    }

    function test_theListIsCompactBelow900OfItsOwnWidth_data() {
        return [
            { tag: "899.5", width: 899.5, compact: true },
            { tag: "900", width: 900, compact: false }
        ];
    }
    function test_theListIsCompactBelow900OfItsOwnWidth(data) {
        fixture.addProject("Blue in Green", "Vocal Chart", -1, "--", true, false);
        const rules = createTemporaryObject(rulesComponent, testCase, { "store": fixture.store });
        const table = createTemporaryObject(tableComponent, testCase, {
                "store": fixture.store,
                "rules": rules,
                "width": data.width,
                "height": 400
            });
        compare(table.compact, data.compact);
        compare(findChild(table, "transcriptionHeader").visible, !data.compact);
        const row = rowsOf(table.list)[0];
        verify(row);
        // "--" stays in the wide row and reads "No key" in the compact one.
        const texts = [];
        const collect = item => {
            if (item.visible && item.text !== undefined)
                texts.push(item.text);
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].visible)
                    collect(item.children[i]);
        };
        collect(row);
        compare(texts.indexOf("No key") >= 0, data.compact);
        verify(texts.indexOf("--") >= 0, "the absent tempo reads --");
    }

    function test_anEmptyLibraryAndASearchWithoutMatchShowTheEmptyStateUnderTheHeader() {
        const page = makePage(1300);
        const empty = findChild(page, "emptyState");
        const table = findChild(page, "transcriptionTable");
        verify(empty.visible);
        verify(!table.visible);
        compare(findChild(page, "librarySubtitle").text, "0 files");

        fixture.addProject("Autumn Leaves", "Chart", 120, "Gm", true, false);
        tryVerify(() => table.visible && !empty.visible);
        compare(findChild(page, "librarySubtitle").text, "1 files");

        fixture.store.query = "zzz";
        tryVerify(() => empty.visible && !table.visible);
        verify(findChild(page, "searchField").visible, "the search stays to be edited");
        verify(findChild(page, "libraryHeader").visible);
    }

    function test_typingInTheSearchFieldSetsTheStoresQuery() {
        fixture.addSongs(3);
        const page = makePage(1300);
        const input = findChild(page, "searchInput");
        mouseClick(input);
        keyClick(Qt.Key_G);
        keyClick(Qt.Key_Space);
        compare(fixture.store.query, "g ");
        compare(fixture.store.filteredProjects.count, 3);
        keyClick(Qt.Key_3);
        compare(fixture.store.query, "g 3");
        compare(findChild(page, "librarySubtitle").text, "1 files");
    }

    function test_theFilterButtonsAndAdd() {
        fixture.addProject("Vocal", "Vocal Chart", 90, "C", true, false);
        fixture.addProject("Drums", "Drum Sheet", 90, "C", true, false);
        const page = makePage(1300);
        const clear = findChild(page, "clearFilterButton");
        verify(!clear.enabled);
        verify(!findChild(page, "sortButton").enabled);
        fixture.store.selectedFilter = "Drums";
        compare(findChild(page, "librarySubtitle").text, "1 Drum Sheet");
        verify(clear.enabled);
        mouseClick(clear);
        compare(fixture.store.selectedFilter, "");
        compare(findChild(page, "librarySubtitle").text, "2 files");

        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"importAudio\" }", testCase);
        spy.target = page;
        mouseClick(findChild(page, "addButton"));
        compare(spy.count, 1);
    }

    function test_theRowMenuOpensAndRevealsThroughTheDesktop() {
        const withPDF = fixture.addProject("With PDF", "Chart", 90, "C", true, true);
        const scoreOnly = fixture.addProject("Score Only", "Chart", 90, "C", false, true);
        const page = makePage(1300);
        const table = findChild(page, "transcriptionTable");
        const rows = rowsOf(table.list);
        compare(rows.length, 2);

        mouseClick(rows[1], 40, 40, Qt.RightButton);
        tryVerify(() => table.menu.opened);
        compare(table.menu.count, 2);
        compare(table.menu.itemAt(0).text, "Open");
        compare(table.menu.itemAt(1).text, "Show in Files");
        table.menu.itemAt(0).triggered();
        table.menu.close();
        compare(fixture.opened, ["file://" + scoreOnly + "/Score Only.mscx"]);
        compare(fixture.store.selectedID, "", "a right click selects nothing");

        mouseClick(rows[0], 40, 40, Qt.RightButton);
        tryVerify(() => table.menu.opened);
        table.menu.itemAt(1).triggered();
        table.menu.close();
        compare(fixture.revealed, [withPDF + "/With PDF.pdf"]);
        verify(!page.rules.message, "a shown file needs no word");

        fixture.revealSucceeds = false;
        mouseClick(rows[1], 40, 40, Qt.RightButton);
        tryVerify(() => table.menu.opened);
        table.menu.itemAt(1).triggered();
        table.menu.close();
        const alert = findChild(page, "libraryAlert");
        tryVerify(() => alert.opened);
        compare(findChild(alert.contentItem, "alertText").text, "No file manager could be opened to show \u201cScore Only\u201d.");
        // Its folder too, selectable, to find it by hand.
        const folder = findChild(alert.contentItem, "alertFolder");
        compare(folder.text, scoreOnly.substring(0, scoreOnly.lastIndexOf("/")));
        verify(folder.visible && folder.width > 0);
        mouseDrag(folder, 2, folder.height / 2, folder.width - 4, 0);
        compare(folder.selectedText, folder.text.substring(folder.selectionStart, folder.selectionEnd));
        verify(folder.selectedText.length > 1, "the folder cannot be selected");
        mouseClick(findChild(alert.footer, "alertOK"));
        tryVerify(() => !alert.visible);
        compare(page.rules.message, "");

        fixture.openSucceeds = false;
        mouseClick(rows[1], 40, 40, Qt.RightButton);
        tryVerify(() => table.menu.opened);
        table.menu.itemAt(0).triggered();
        table.menu.close();
        tryVerify(() => alert.opened);
        compare(findChild(alert.contentItem, "alertText").text, "No application could be opened to show \u201cScore Only.mscx\u201d.");
        compare(findChild(alert.contentItem, "alertFolder").text, scoreOnly);
        mouseClick(findChild(alert.footer, "alertOK"));
        tryVerify(() => !alert.visible);
    }

    function test_oneClickSelectsAndOpensAndCloseReturnsToTheList() {
        fixture.addProject("Reader", "Chart", 90, "C", true, false);
        const editable = fixture.addProject("Editor", "Chart", 90, "C", true, true);
        const page = makePage(1300);
        const table = findChild(page, "transcriptionTable");
        mouseClick(rowsOf(table.list)[1]);
        compare(fixture.store.selectedID, editable);
        compare(page.readerProjectID, editable);
        tryVerify(() => page.workspace !== null);
        verify(!findChild(page, "libraryList").visible);
        compare(page.workspace.screenItem.objectName, "chartEditor");

        page.workspace.screenItem.showStems();
        tryCompare(page.workspace.screenItem, "objectName", "stemsStudio");
        page.workspace.screenItem.showChart();
        tryCompare(page.workspace.screenItem, "objectName", "chartEditor");

        page.workspace.screenItem.close();
        compare(page.readerProjectID, "");
        verify(findChild(page, "libraryList").visible);
        compare(fixture.store.selectedID, editable, "the opened row stays selected");
    }

    function test_aPendingTranscriptionOpensOnceAndAnUnknownOneWaits() {
        const id = fixture.addProject("Fresh", "Chart", 90, "C", true, false);
        fixture.store.pendingReaderProjectID = "/no/such/project";
        const page = makePage(1300);
        compare(page.readerProjectID, "");
        compare(fixture.store.pendingReaderProjectID, "/no/such/project");

        fixture.store.pendingReaderProjectID = id;
        compare(page.readerProjectID, id);
        compare(fixture.store.selectedID, id);
        compare(fixture.store.pendingReaderProjectID, "");
    }

    function test_theWorkspaceExportsToTheChosenFolderOrAlerts() {
        const id = fixture.addProject("Sheet", "Chart", 90, "C", true, false);
        const bare = fixture.addProject("Bare", "Chart", 90, "C", false, false);
        const page = makePage(1300);
        const target = fixture.folder("Exports");
        fixture.folderAnswer = target;

        page.readerProjectID = id;
        tryVerify(() => page.workspace && page.workspace.screenItem);
        page.workspace.screenItem.exportChart();
        compare(fixture.fileText(target + "/Sheet.pdf"), "chart of Sheet");
        verify(!page.workspace.alert.visible, "success shows nothing");
        page.workspace.close();

        page.readerProjectID = bare;
        tryVerify(() => page.workspace && page.workspace.screenItem);
        page.workspace.screenItem.exportChart();
        tryVerify(() => page.workspace.alert.opened);
        compare(page.workspace.alert.title, "Brisola Editor");
        compare(findChild(page.workspace.alert.contentItem, "alertText").text, "We could not find the PDF for this chart.");
        compare(fixture.folderRequests.length, 1, "no folder is asked for without a PDF");
        mouseClick(findChild(page.workspace.alert.footer, "alertOK"));
        tryVerify(() => !page.workspace.alert.visible);
        compare(page.workspace.model.message, "");
    }

    function test_aCoverThatDoesNotDecodeShowsThePlaceholder() {
        const id = fixture.addProject("Broken Cover", "Chart", 90, "C", true, false);
        ignoreWarning(new RegExp("Unsupported image format|Error decoding"));
        fixture.setCover(id, "this is not a picture");
        const page = makePage(1300);
        const table = findChild(page, "transcriptionTable");
        const art = findChild(rowsOf(table.list)[0], "rowArtwork");
        verify(art);
        tryVerify(() => art.children[0].status === Image.Error);
        compare(art.showsPicture, false);
    }

    // A list that runs past the page's bottom shows its scroll bar at rest, before any scrolling.
    function test_theListShowsThatItScrollsOnlyWhenItRunsPastItsEnd_data() {
        return [{
                "tag": "forty",
                "songs": 40,
                "shows": true
            }, {
                "tag": "two",
                "songs": 2,
                "shows": false
            }];
    }

    function test_theListShowsThatItScrollsOnlyWhenItRunsPastItsEnd(data) {
        fixture.addSongs(data.songs);
        const page = makePage(1300);
        const table = findChild(page, "transcriptionTable");
        tryVerify(() => rowsOf(table.list).length > 0);
        const bar = table.list.ScrollBar.vertical;
        verify(bar);
        if (data.shows)
            tryVerify(() => bar.visible && bar.contentItem.opacity > 0, 3000, "the scroll bar shows at rest");
        else
            verify(!bar.visible || bar.contentItem.opacity === 0);
    }

    function test_aThousandTranscriptionsBuildOnlyTheVisibleRows() {
        fixture.addSongs(1000);
        const page = makePage(1300);
        const table = findChild(page, "transcriptionTable");
        tryVerify(() => rowsOf(table.list).length > 0);
        verify(rowsOf(table.list).length < 30, "built rows: " + rowsOf(table.list).length);
    }
}
