import QtQuick
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 1100
    height: 200

    WorkspaceTools {
        id: slot
    }

    Component {
        id: editorTitle
        Rectangle {
            objectName: "editorTitle"
            implicitWidth: 200
            implicitHeight: 30
        }
    }
    Component {
        id: editorTools
        Rectangle {
            objectName: "editorTools"
            implicitWidth: 120
            implicitHeight: 30
        }
    }
    Component {
        id: stemsTitle
        Rectangle {
            objectName: "stemsTitle"
            implicitWidth: 180
            implicitHeight: 30
        }
    }

    // A working area's real title and tools, as the chart editor publishes them.
    Component {
        id: realTitle
        TranscriptionTitleBar {
            project: ({
                    "title": "Blue in Green (live at the Village Vanguard, second set)",
                    "coverURL": ""
                })
            close: function () {}
        }
    }
    Component {
        id: realTools
        Row {
            spacing: 10
            TopBarMenu {
                objectName: "keyMenu"
                systemImage: "tuningfork"
                text: "Key: Eb"
                highlighted: true
                BrandMenuItem {
                    text: "Up a semitone"
                }
            }
            TopBarMenu {
                systemImage: "slider.horizontal.3"
                text: "4 per row"
                BrandMenuItem {
                    text: "3 per row"
                }
            }
            TopBarToolButton {
                objectName: "exportButton"
                systemImage: "arrow.down.doc"
                title: "Export PDF"
            }
        }
    }

    // Tools whose labels each take 20 ms to work out, so the bar makes them over several turns of
    // the event loop, as it does a long chart's menus.
    Component {
        id: slowTools
        Row {
            id: slowRow
            objectName: "slowTools"
            function label(n: int): string {
                const end = Date.now() + 20;
                while (Date.now() < end) {}
                return "Tool " + n;
            }
            Text {
                text: slowRow.label(1)
            }
            Text {
                text: slowRow.label(2)
            }
            Text {
                text: slowRow.label(3)
            }
        }
    }

    // Made only in this file, so it may use the ids around it.
    // qmllint disable unqualified
    Component {
        id: barComponent
        WorkspaceTopBar {
            width: root.width
            tools: slot
            outputSelection: "Chart"
        }
    }
    // qmllint enable unqualified

    SignalSpy {
        id: chosenSpy
        signalName: "outputChosen"
    }
    SignalSpy {
        id: betaSpy
        signalName: "showBetaCenter"
    }
    SignalSpy {
        id: tutorialSpy
        signalName: "showTutorial"
    }

    TestCase {
        name: "WorkspaceTopBar"
        when: windowShown

        property var bar

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function init() {
            slot.clear(slot.owner);
            bar = createTemporaryObject(barComponent, root);
            verify(bar);
            for (const spy of [chosenSpy, betaSpy, tutorialSpy]) {
                spy.target = bar;
                spy.clear();
            }
        }

        function child(name, from) {
            return findChild(from || bar, name);
        }

        function test_theSlotsLeadingViewReplacesTheKindSelectorUntilItsOwnerClearsIt() {
            compare(child("kindSelector").active, true);
            slot.publish("chartEditor", editorTitle, editorTools);
            compare(child("kindSelector").active, false);
            verify(child("editorTitle"));
            // The tools are made over the next frames.
            tryVerify(() => child("editorTools") !== null);
            slot.clear("stems");
            verify(child("editorTitle"));
            slot.publish("stems", stemsTitle, null);
            verify(child("stemsTitle"));
            compare(child("accessory").active, false);
            slot.clear("chartEditor"); // the old owner's late clear
            verify(child("stemsTitle"));
            slot.clear("stems");
            compare(child("leading").active, false);
            compare(child("kindSelector").active, true);
        }

        function test_toolsAreShownOnlyOnceWhole() {
            const accessory = child("accessory");
            slot.publish("stems", null, slowTools);
            let halfMadeTurns = 0;
            for (let turn = 0; turn < 5000 && accessory.status !== Loader.Ready; ++turn) {
                const tools = child("slowTools", accessory);
                if (tools !== null) {
                    ++halfMadeTurns;
                    verify(!tools.visible, "half-made tools are not shown");
                }
                wait(0);
            }
            compare(accessory.status, Loader.Ready);
            verify(halfMadeTurns > 0, "the tools were made over several turns");
            verify(child("slowTools", accessory).visible);
        }

        function test_anAbsentLeadingViewKeepsTheSelector() {
            slot.publish("scoreReader", null, editorTools);
            compare(child("kindSelector").active, true);
            tryVerify(() => child("editorTools") !== null);
        }

        function test_compactAndWideDifferOnlyInPaddingSelectorAndBadge_data() {
            return [{
                    "tag": "wide",
                    "compact": false,
                    "margin": 18,
                    "selector": "SegmentedOutputControl",
                    "badgePadding": 12
                }, {
                    "tag": "compact",
                    "compact": true,
                    "margin": 12,
                    "selector": "KindMenuButton",
                    "badgePadding": 8
                },];
        }
        function test_compactAndWideDifferOnlyInPaddingSelectorAndBadge(data) {
            bar.compact = data.compact;
            compare(bar.height, 52);
            const selector = child("kindSelector").item;
            verify(String(selector).indexOf(data.selector) === 0, String(selector));
            const sidebarButton = child("sidebarButton");
            compare(sidebarButton.visible, false); // no toggle action given
            const betaButton = child("betaButton");
            const badge = betaButton.contentItem;
            compare(badge.height, 30);
            compare(badge.compact, data.compact);
            compare(badge.implicitWidth - badge.children[0].implicitWidth, 2 * data.badgePadding);
            const tutorial = child("tutorialButton");
            compare(bar.width - (tutorial.mapToItem(bar, 0, 0).x + tutorial.width), data.margin);
        }

        function test_withoutAToggleThereIsNoSidebarButtonAndTheShortcutIsInert() {
            let toggles = 0;
            keySequence("Ctrl+Alt+S");
            compare(toggles, 0);
            bar.toggleSidebar = function () {
                toggles += 1;
            };
            verify(child("sidebarButton").visible);
            waitForRendering(bar);
            keySequence("Ctrl+Alt+S");
            compare(toggles, 1);
            mouseClick(child("sidebarButton"));
            compare(toggles, 2);
        }

        function test_sidebarHelpFollowsTheSidebarState() {
            bar.toggleSidebar = function () {};
            const button = child("sidebarButton");
            compare(button.help, "Hide the sidebar");
            bar.sidebarHidden = true;
            compare(button.help, "Show the sidebar");
            compare(button.Accessible.name, "Show the sidebar");
        }

        function test_helpTextsShowWhileThePointerRests_data() {
            return [{
                    "tag": "sidebar",
                    "button": "sidebarButton",
                    "help": "sidebarHelp",
                    "text": "Hide the sidebar"
                }, {
                    "tag": "badge",
                    "button": "betaButton",
                    "help": "betaHelp",
                    "text": "Open Brisola Free"
                }, {
                    "tag": "tutorial",
                    "button": "tutorialButton",
                    "help": "tutorialHelp",
                    "text": "View tutorial again"
                },];
        }
        function test_helpTextsShowWhileThePointerRests(data) {
            bar.toggleSidebar = function () {};
            waitForRendering(bar);
            const tip = child(data.help);
            compare(tip.text, data.text);
            compare(tip.visible, false);
            mouseMove(child(data.button), 10, 10);
            tryCompare(tip, "visible", true);
            mouseMove(bar, bar.width / 2, 5);
            tryCompare(tip, "visible", false);
        }

        function test_choosingTheCurrentKindStillWritesTheBinding() {
            const segment = child("segment-Chart");
            mouseClick(segment);
            compare(chosenSpy.count, 1);
            compare(chosenSpy.signalArguments[0][0], "Chart");
            mouseClick(child("segment-Nashville Chart"));
            compare(chosenSpy.count, 2);
            compare(chosenSpy.signalArguments[1][0], "Nashville Chart");
        }

        function test_theOneUnderlineMovesToTheChosenSegment() {
            const underline = child("underline");
            const chart = child("segment-Chart");
            compare(underline.visible, true);
            compare(underline.width, chart.width);
            bar.outputSelection = "Nashville Chart";
            const nashville = child("segment-Nashville Chart");
            compare(underline.x, nashville.mapToItem(underline.parent, 0, 0).x);
            compare(underline.width, nashville.width);
        }

        function test_theSelectorReturnsWithItsUnderlineAlreadyInPlace_data() {
            return [{
                    "tag": "the slot is cleared"
                }, {
                    "tag": "the bar widens"
                },];
        }
        function test_theSelectorReturnsWithItsUnderlineAlreadyInPlace(data) {
            bar.outputSelection = "Nashville Chart";
            if (data.tag === "the bar widens")
                bar.compact = true;
            else
                slot.publish("chartEditor", editorTitle, null);
            waitForRendering(bar);
            AppMotion.enabled = true;
            try {
                if (data.tag === "the bar widens")
                    bar.compact = false;
                else
                    slot.clear("chartEditor");
                waitForRendering(bar);
                wait(30);
                const underline = child("underline");
                const nashville = child("segment-Nashville Chart");
                compare(underline.x, nashville.mapToItem(underline.parent, 0, 0).x);
                // A change of selection still moves it in one animation.
                bar.outputSelection = "Chart";
                wait(30);
                verify(underline.x > child("segment-Chart").mapToItem(underline.parent, 0, 0).x + 1);
                tryCompare(underline, "x", child("segment-Chart").mapToItem(underline.parent, 0, 0).x);
            } finally {
                AppMotion.enabled = false;
            }
        }

        function test_aKindThatIsNotOfferedShowsNoUnderlineAndNoCheck() {
            bar.outputSelection = "Drums";
            compare(child("underline").visible, false);
            bar.compact = true;
            const menuButton = child("kindSelector").item;
            compare(menuButton.selection, "Drums");
            menuButton.menu.open();
            for (const kind of ["Chart", "Vocal Chart", "Nashville Chart"])
                compare(child("kind-" + kind, menuButton.menu.contentItem).systemImage, "circle");
            menuButton.menu.close();
        }

        function test_theCompactMenuChecksTheCurrentKindAndReportsAChoice() {
            bar.compact = true;
            bar.outputSelection = "Vocal Chart";
            const menuButton = child("kindSelector").item;
            mouseClick(menuButton);
            tryCompare(menuButton.menu, "opened", true);
            const vocal = child("kind-Vocal Chart", menuButton.menu.contentItem);
            compare(vocal.systemImage, "checkmark.circle.fill");
            compare(child("kind-Chart", menuButton.menu.contentItem).systemImage, "circle");
            vocal.triggered();
            compare(chosenSpy.count, 1);
            compare(chosenSpy.signalArguments[0][0], "Vocal Chart");
        }

        function test_aSecondClickOnTheCompactSelectorClosesItsMenu() {
            bar.compact = true;
            const menuButton = child("kindSelector").item;
            mouseClick(menuButton);
            tryCompare(menuButton.menu, "opened", true);
            mouseClick(menuButton);
            tryCompare(menuButton.menu, "visible", false);
            wait(50);
            compare(menuButton.menu.visible, false);
            compare(chosenSpy.count, 0);
        }

        function test_nothingLeavesTheBarAndTheTitleGivesWayFirst() {
            bar.toggleSidebar = function () {};
            slot.publish("chartEditor", realTitle, realTools);
            tryVerify(() => child("accessory").item !== null);
            const parts = ["sidebarButton", "leading", "accessory", "betaButton", "tutorialButton"];
            for (let width = 560; width <= 1300; width += 10) {
                // The shell's rule: the bar is compact below 900 pt.
                bar.compact = width < 900;
                bar.width = width;
                // A frame lays out the chips' rows and then the bar's.
                waitForRendering(bar);
                let right = 0;
                for (const name of parts) {
                    const item = child(name);
                    const box = item.mapToItem(bar, 0, 0, item.width, item.height);
                    verify(box.x >= right - 0.5, `${name} overlaps what is before it at ${width}`);
                    verify(box.x + box.width <= width + 0.5, `${name} leaves the bar at ${width}`);
                    verify(box.width > 0, `${name} vanished at ${width}`);
                    right = box.x + box.width;
                }
                const title = child("title", child("leading").item);
                const titleBox = title.mapToItem(bar, 0, 0, title.width, title.height);
                verify(titleBox.x + titleBox.width <= child("accessory").x, `the title runs into the tools at ${width}`);
                if (width >= 1100)
                    verify(!title.truncated, `the title is cut at ${width} although there is room`);
                // Tools keep their full size until the title has given way.
                if (!title.truncated)
                    verify(!child("exportButton", child("accessory").item).condensed, `tools condensed at ${width} before the title`);
            }
            verify(child("exportButton", child("accessory").item).condensed === false);
            bar.compact = true;
            bar.width = 560;
            waitForRendering(bar);
            verify(child("exportButton", child("accessory").item).condensed);
        }

        function test_theBadgeAndTheTutorialButtonRunTheirActions() {
            mouseClick(child("betaButton"));
            compare(betaSpy.count, 1);
            mouseClick(child("tutorialButton"));
            compare(tutorialSpy.count, 1);
        }
    }
}
