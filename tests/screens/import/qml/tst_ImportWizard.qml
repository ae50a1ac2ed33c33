import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Screens
import Brisola.ScreensTestSupport

Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: libraryComponent
        ScreensTestStore {
        }
    }
    Component {
        id: wizardComponent
        ImportWizardView {
        }
    }
    Component {
        id: rowComponent
        SheetKindRow {
            width: 500
        }
    }

    TestCase {
        name: "ImportWizard"
        when: windowShown

        property var library
        property var sheet

        function init() {
            AppMotion.enabled = false;
            root.height = 700;
            library = createTemporaryObject(libraryComponent, root);
            sheet = createTemporaryObject(wizardComponent, root, {
                    "store": library.store
                });
        }

        function openAtUpload() {
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            compare(sheet.wizard.step, ImportWizardModel.Upload);
        }

        function test_counterShowsNearTheLimitAndTurnsCoralAtIt() {
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            const input = findChild(sheet.contentItem, "chartNameInput");
            const counter = findChild(sheet.contentItem, "nameCounter");
            verify(input);
            input.forceActiveFocus();
            input.selectAll();
            keyClick(Qt.Key_Delete);
            compare(library.store.chartName, "");
            for (let i = 0; i < 18; ++i)
                keyClick(Qt.Key_A);
            compare(library.store.chartName.length, 18);
            compare(counter.visible, false);
            keyClick(Qt.Key_B);
            compare(counter.visible, true);
            compare(counter.text, "6");
            verify(String(counter.color) !== String(Brand.coral));
            keyClick(Qt.Key_Backspace);
            compare(counter.visible, false);
            for (let i = 0; i < 10; ++i)
                keyClick(Qt.Key_C);
            compare(library.store.chartName.length, 25);
            compare(counter.text, "0");
            compare(String(counter.color), String(Brand.coral));
        }

        function test_typedWordsKeepTheirSpaceAndTheEndIsTrimmedWhenEditingEnds() {
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            const input = findChild(sheet.contentItem, "chartNameInput");
            input.forceActiveFocus();
            input.selectAll();
            keyClick(Qt.Key_Delete);
            keyClick(Qt.Key_Space);
            compare(library.store.chartName, "");
            for (const letter of "Blue Bossa")
                keyClick(letter);
            keyClick(Qt.Key_Space);
            compare(library.store.chartName, "Blue Bossa ");
            keyClick(Qt.Key_Return);
            compare(library.store.chartName, "Blue Bossa");
            compare(input.text, "Blue Bossa");
        }

        function test_aDrumKindSetFromOutsideShowsTheComingSoonAlert() {
            openAtUpload();
            library.store.selectedKind = "Drums";
            compare(findChild(sheet.contentItem, "uploadKind").text, "Drum Sheet");
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            const alert = findChild(sheet, "comingSoonAlert");
            tryCompare(alert, "opened", true);
            compare(alert.title, "This feature is coming soon");
            compare(findChild(sheet.contentItem, "uploadStatus").text, "This feature is coming soon");
            alert.accept();
            tryCompare(library.store, "showComingSoonNotice", false);
        }

        function test_aFailedTranscriptionLeavesTheFileReadyToUploadAgain() {
            openAtUpload();
            library.report(0.4, 2, "Uploading your audio");
            library.hold(true);
            library.failNext("The engine could not read the audio");
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            tryCompare(findChild(sheet.contentItem, "uploadPercent"), "text", "40%");
            compare(findChild(sheet.contentItem, "uploadProgress").visible, true);
            compare(findChild(sheet.contentItem, "uploadHeadline").text, "Processing 1 file");
            compare(findChild(sheet.contentItem, "actionButton").enabled, false);
            compare(findChild(sheet.contentItem, "backButton").enabled, false);
            library.hold(false);
            tryCompare(findChild(sheet.contentItem, "uploadStatus"), "text", "The engine could not read the audio");
            compare(findChild(sheet.contentItem, "uploadHeadline").text, "File ready");
            compare(findChild(sheet.contentItem, "uploadProgress").visible, false);
            compare(findChild(sheet.contentItem, "uploadPercent").visible, false);
            compare(findChild(sheet.contentItem, "actionButton").enabled, true);
            compare(findChild(sheet.contentItem, "wizardTitle").text, "Ready to upload");
            verify(sheet.opened);
        }

        function test_closingDuringARunLetsItFinishAndComplete() {
            openAtUpload();
            library.hold(true);
            const done = createTemporaryQmlObject("import QtQuick; QtObject { property string kind }", root);
            sheet.completed.connect(kind => done.kind = kind);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            tryCompare(library.store, "isProcessing", true);
            mouseClick(findChild(sheet.contentItem, "closeButton"));
            tryCompare(sheet, "opened", false);
            library.hold(false);
            tryCompare(done, "kind", "Chart");
            compare(library.store.projects.count, 1);
        }

        function test_panelShowsFromTheWidthOfSevenHundredSixty() {
            sheet.open();
            tryCompare(sheet, "opened", true);
            sheet.width = 760;
            verify(findChild(sheet.contentItem, "visualPanel"));
            tryCompare(findChild(sheet.contentItem, "visualPanel"), "width", 272);
            sheet.width = 759.5;
            tryVerify(() => findChild(sheet.contentItem, "visualPanel") === null);
        }

        function test_theSheetFollowsTheWindowAcrossThePanelWidth() {
            sheet.open();
            tryCompare(sheet, "opened", true);
            verify(findChild(sheet.contentItem, "visualPanel"));
            root.width = 700;
            compare(sheet.width, 700);
            tryVerify(() => findChild(sheet.contentItem, "visualPanel") === null);
            root.width = 1000;
            compare(sheet.width, 880);
            tryVerify(() => findChild(sheet.contentItem, "visualPanel") !== null);
        }

        function test_kindRowsAndBassSwitchTexts() {
            const row = createTemporaryObject(rowComponent, root, {
                    "kind": "Drums"
                });
            compare(findChild(row, "kindTitle").text, "Drum Sheet");
            compare(findChild(row, "kindSubtitle").text, "Patterns, fills and structure");
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            const explanation = findChild(sheet.contentItem, "bassExplanation");
            compare(explanation.text, "Prints the inversions the bass plays (C/E).");
            mouseClick(findChild(sheet.contentItem, "bassSwitch"));
            compare(library.store.detectBassChords, false);
            compare(explanation.text, "Global chords only, no inversions. Faster.");
            mouseClick(findChild(sheet.contentItem, "kindRow:Vocal Chart"));
            compare(library.store.selectedKind, "Vocal Chart");
            compare(library.store.status, "Ready to import audio");
        }

        function test_theChosenFileNameShowsOnTheAudioStepAtOnce() {
            sheet.open();
            tryCompare(sheet, "opened", true);
            const line = findChild(findChild(sheet.contentItem, "darkDropzone"), "formats");
            compare(line.text, "MP3, WAV, M4A or AIF");
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            compare(line.text, library.audioPath.split("/").pop());
        }

        function test_aKindListTallerThanItsAreaShowsThatItScrolls() {
            library.store.acceptAudio(Qt.resolvedUrl("file://" + library.audioPath));
            root.height = 520;
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "actionButton"));
            const area = findChild(sheet.contentItem, "stepArea");
            const last = findChild(sheet.contentItem, "kindRow:Nashville Chart");
            verify(last.mapToItem(area, 0, last.height).y > area.height, "the last kind is below the fold");
            const bar = findChild(area, "stepScrollBar");
            verify(bar, "the step area has a scroll bar");
            tryVerify(() => bar.visible && bar.size < 1);
            verify(last.mapToItem(area, last.width, 0).x <= bar.x, "the bar covers no row");
            area.contentY = area.contentHeight - area.height;
            verify(last.mapToItem(area, 0, last.height).y <= area.height + 0.5, "scrolling shows it whole");
        }

        // Pixels of the tile's square [from, to) far from the accent fill, in a picture of its row.
        function offAccent(row, tile, from, to, top, bottom) {
            const image = grabImage(row);
            const at = tile.mapToItem(row, 0, 0);
            let count = 0;
            for (let x = from; x < to; ++x)
                for (let y = top; y < bottom; ++y) {
                    const px = at.x + x, py = at.y + y;
                    const distance = Math.abs(image.red(px, py) - 255 * Brand.accent.r) + Math.abs(image.green(px, py) - 255 * Brand.accent.g) + Math.abs(image.blue(px, py) - 255 * Brand.accent.b);
                    if (distance > 90)
                        ++count;
                }
            return count;
        }

        function test_aSelectedKindTileShowsItsIconAgainstTheAccent_data() {
            return [{ tag: "Chart" }, { tag: "Vocal Chart" }, { tag: "Nashville Chart" }];
        }
        function test_aSelectedKindTileShowsItsIconAgainstTheAccent(data) {
            const row = createTemporaryObject(rowComponent, root, {
                    "kind": data.tag,
                    "selected": true
                });
            const tile = findChild(row, "kindTile");
            verify(tile);
            // Once the row is drawn, the tile's top edge is all accent; its icon must not be.
            tryVerify(() => offAccent(row, tile, 14, 32, 2, 8) === 0, 5000, "the tile is filled with the accent");
            tryVerify(() => offAccent(row, tile, 12, 34, 12, 34) > 15, 5000, "the icon is drawn in a colour of its own");
        }
    }
}
