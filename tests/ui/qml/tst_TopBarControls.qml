import QtQuick
import QtQuick.Window
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 700
    height: 300

    Component {
        id: titleBar
        TranscriptionTitleBar {
            project: ({
                    "title": "Autumn Leaves",
                    "coverURL": ""
                })
        }
    }
    Component {
        id: toolButton
        TopBarToolButton {
            title: "Export"
            systemImage: "arrow.down.doc"
        }
    }
    Component {
        id: menu
        TopBarMenu {
            systemImage: "tuningfork"
            text: "Key"
            BrandMenuItem {
                text: "Up"
            }
        }
    }
    Component {
        id: picture
        ArtworkView {
        }
    }

    SignalSpy {
        id: shown
        signalName: "aboutToShow"
    }

    TestCase {
        name: "TopBarControls"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        function test_withoutCloseThereIsNoBackButtonAndNothingReacts() {
            const bar = createTemporaryObject(titleBar, root);
            compare(findChild(bar, "backButton").visible, false);
            waitForRendering(bar);
            compare(findChild(bar, "artwork").x, 0);
            mouseClick(bar, 5, bar.height / 2); // where the button would be: nothing to run
        }

        function test_backRunsCloseOnce() {
            let closes = 0;
            const bar = createTemporaryObject(titleBar, root, {
                    "close": function () {
                        closes += 1;
                    }
                });
            mouseClick(bar, 15, bar.height / 2);
            compare(closes, 1);
        }

        function test_aLongTitleStaysOnOneLine() {
            const bar = createTemporaryObject(titleBar, root, {
                    "width": 200,
                    "project": {
                        "title": "A title much longer than the room the top bar leaves for it",
                        "coverURL": ""
                    }
                });
            const title = findChild(bar, "title");
            waitForRendering(bar);
            compare(title.lineCount, 1);
            verify(title.truncated);
        }

        function test_bothChipsAreOneHeightAndTheHighlightTurnsBlue() {
            const button = createTemporaryObject(toolButton, root);
            const m = createTemporaryObject(menu, root, {
                    "y": 50
                });
            compare(button.height, 34);
            compare(m.height, 34);
            compare(button.contentItem.highlighted, false);
            verify(sameColour(m.contentItem.foreground, Brand.ink));
            m.highlighted = true;
            verify(sameColour(m.contentItem.foreground, Brand.electricBlue));
            verify(sameColour(m.contentItem.color, Brand.soft));
            fuzzyCompare(m.contentItem.border.color.a, 0.5, 0.01);
            compare(m.contentItem.implicitWidth - m.contentItem.children[0].implicitWidth, 26);
        }

        function test_theMenuChipOpensOnAClickAndClosesOnTheNext() {
            const chip = createTemporaryObject(menu, root, {
                    "x": 20,
                    "y": 20
                });
            shown.target = chip.menu;
            shown.clear();
            mouseClick(chip);
            tryCompare(chip.menu, "opened", true);
            mouseClick(chip);
            tryCompare(chip.menu, "visible", false);
            compare(shown.count, 1); // the closing click did not open it again
            compare(chip.menu.visible, false);
            mouseClick(chip);
            tryCompare(chip.menu, "opened", true);
            mouseClick(root, root.width - 5, root.height - 5); // a press elsewhere still closes it
            tryCompare(chip.menu, "visible", false);
        }

        function test_aMissingOrUnreadableCoverShowsThePlaceholderAtTheSameSize_data() {
            return [{
                    "tag": "none",
                    "source": undefined
                }, {
                    "tag": "missing",
                    "source": "file:///nowhere/cover.png"
                }, {
                    "tag": "folder",
                    "source": "file:///tmp"
                }, {
                    "tag": "not a picture",
                    "source": Qt.resolvedUrl("tst_TopBarControls.qml")
                },];
        }
        function test_aMissingOrUnreadableCoverShowsThePlaceholderAtTheSameSize(data) {
            if (data.tag === "not a picture")
                ignoreWarning(new RegExp("Unsupported image format"));
            const art = createTemporaryObject(picture, root, {
                    "source": data.source
                });
            tryCompare(art, "loading", false);
            compare(art.showsPicture, false);
            compare(art.width, 30);
            compare(art.height, 30);
        }
    }
}
