import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 900
    height: 700

    Component {
        id: card
        ProjectCard {
        }
    }

    // Stands in for the library store: its create rule trims the name and refuses a blank one.
    QtObject {
        id: draftStore
        property string draftProjectName: ""
        property var draftProjectCoverURL
        property int created: 0
        property int picks: 0
        function pickProjectCover() {
            picks += 1;
        }
        function createProject() {
            if (draftProjectName.trim() === "")
                return;
            created += 1;
            draftProjectName = "";
        }
    }

    // Made only in this file, so it may use the ids around it.
    // qmllint disable unqualified
    Component {
        id: sheetComponent
        CreateProjectSheet {
            store: draftStore
        }
    }
    // qmllint enable unqualified

    TestCase {
        name: "ProjectComponents"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        function test_countLineAndBadgeFollowTheCount_data() {
            return [{
                    "tag": "0",
                    "count": 0,
                    "line": "0 transcriptions",
                    "badge": "No transcriptions"
                }, {
                    "tag": "1",
                    "count": 1,
                    "line": "1 transcription",
                    "badge": "In progress"
                }, {
                    "tag": "12",
                    "count": 12,
                    "line": "12 transcriptions",
                    "badge": "In progress"
                },];
        }
        function test_countLineAndBadgeFollowTheCount(data) {
            const c = createTemporaryObject(card, root, {
                    "project": {
                        "name": "Set",
                        "transcriptionCount": data.count
                    }
                });
            compare(findChild(c, "countLine").text, data.line);
            compare(findChild(c, "badge").title, data.badge);
        }

        function test_sizesAndBorders() {
            const compact = createTemporaryObject(card, root, {
                    "compact": true,
                    "project": {
                        "name": "A",
                        "transcriptionCount": 0
                    }
                });
            compare(compact.width, 176);
            compare(compact.height, 224);
            compare(compact.border.width, 1);
            verify(sameColour(compact.border.color, Brand.line));
            const selected = createTemporaryObject(card, root, {
                    "isSelected": true,
                    "project": {
                        "name": "B",
                        "transcriptionCount": 3
                    }
                });
            compare(selected.width, 220);
            compare(selected.height, 290);
            compare(selected.border.width, 2);
            verify(sameColour(selected.border.color, Brand.accent));
        }

        function test_aLongNameStaysOnOneLine() {
            const c = createTemporaryObject(card, root, {
                    "project": {
                        "name": "A very long folder name that never fits on a card",
                        "transcriptionCount": 1
                    }
                });
            const name = findChild(c, "name");
            compare(name.lineCount, 1);
            verify(name.truncated);
        }

        function test_createWithOnlySpacesClosesAndKeepsTheDraft() {
            draftStore.draftProjectName = "";
            const before = draftStore.created;
            const sheet = createTemporaryObject(sheetComponent, root);
            sheet.open();
            tryCompare(sheet, "opened", true);
            const field = findChild(sheet.contentItem, "nameField");
            field.forceActiveFocus();
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Space);
            compare(draftStore.draftProjectName, "  ");
            mouseClick(findChild(sheet.contentItem, "createButton"));
            tryCompare(sheet, "visible", false);
            compare(draftStore.created, before);
            compare(draftStore.draftProjectName, "  ");
        }

        function test_cancelKeepsTheChosenCoverAndName() {
            draftStore.draftProjectName = "Tuesday";
            draftStore.draftProjectCoverURL = "file:///nowhere/cover.png";
            const sheet = createTemporaryObject(sheetComponent, root);
            sheet.open();
            tryCompare(sheet, "opened", true);
            mouseClick(findChild(sheet.contentItem, "coverUploader"));
            compare(draftStore.picks, 1);
            mouseClick(findChild(sheet.contentItem, "cancelButton"));
            tryCompare(sheet, "visible", false);
            sheet.open();
            tryCompare(sheet, "opened", true);
            compare(findChild(sheet.contentItem, "nameField").text, "Tuesday");
            compare(String(findChild(sheet.contentItem, "coverUploader").url), "file:///nowhere/cover.png");
            compare(draftStore.created, 0);
        }

        function test_createWithANameAsksTheStoreOnceAndCloses() {
            draftStore.draftProjectName = "Gig";
            const sheet = createTemporaryObject(sheetComponent, root);
            sheet.open();
            tryCompare(sheet, "opened", true);
            const before = draftStore.created;
            mouseClick(findChild(sheet.contentItem, "createButton"));
            compare(draftStore.created, before + 1);
            tryCompare(sheet, "visible", false);
        }
    }
}
