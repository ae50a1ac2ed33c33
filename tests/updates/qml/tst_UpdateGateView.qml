import QtQuick
import QtTest
import Brisola.Updates
import Brisola.UpdatesTest

// The fixture singleton is registered by the test program only, where the linter cannot see it.
// qmllint disable unqualified
Item {
    id: root
    width: 1440
    height: 900

    // The window's Quit key, as the application binds it outside the gate.
    Shortcut {
        id: quitShortcut
        property int activations: 0
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: ++activations
    }

    // Where a copied text is pasted back.
    TextInput {
        id: pasteTarget
    }

    Component {
        id: gateComponent
        UpdateGateView {
            anchors.fill: parent
            controller: GateFixture.controller
        }
    }

    TestCase {
        name: "UpdateGateView"
        when: windowShown

        function find(item, name) {
            return findChild(item, name);
        }

        function visibleButtons(gate) {
            const row = find(gate, "gateButtons");
            const titles = [];
            if (!row.visible)
                return titles;
            for (let i = 0; i < row.children.length; ++i) {
                const child = row.children[i];
                if (child.text !== undefined && child.visible)
                    titles.push(child.text);
            }
            return titles;
        }

        function buttonNamed(gate, title) {
            const row = find(gate, "gateButtons");
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].text === title)
                    return row.children[i];
            return null;
        }

        function init() {
            GateFixture.restart("");
        }

        function test_states_data() {
            return [{
                    "tag": "checking",
                    "drive": () => {},
                    "icon": "sparkles",
                    "title": "Checking Brisola",
                    "message": "Looking for the latest version before opening your studio.",
                    "bottom": "spinner",
                    "buttons": []
                }, {
                    "tag": "update required",
                    "drive": () => GateFixture.offer("1.4 (Spring)"),
                    "icon": "arrow.down.circle",
                    "title": "Update required",
                    "message": "Install Brisola 1.4 (Spring) to continue. Updates protect the engine and keep your charts compatible.",
                    "bottom": "buttons",
                    "buttons": ["Quit", "Update now"]
                }, {
                    "tag": "working without progress",
                    "drive": () => GateFixture.startDownload(),
                    "icon": "arrow.down.circle",
                    "title": "Updating Brisola",
                    "message": "Starting the download...",
                    "bottom": "spinner",
                    "buttons": []
                }, {
                    "tag": "working at 42 %",
                    "drive": () => GateFixture.download(1000, 420),
                    "icon": "arrow.down.circle",
                    "title": "Updating Brisola",
                    "message": "Downloading 42% \u2014 420 bytes of 1 KB. Keep Brisola open.",
                    "bottom": "progress",
                    "buttons": []
                }, {
                    "tag": "unpacking at 0",
                    "drive": () => GateFixture.unpack(0),
                    "icon": "arrow.down.circle",
                    "title": "Updating Brisola",
                    "message": "Unpacking the update...",
                    "bottom": "progress",
                    "buttons": []
                }, {
                    "tag": "failed",
                    "drive": () => GateFixture.fail("The download was cut short."),
                    "icon": "wifi.exclamationmark",
                    "title": "We could not update Brisola",
                    "message": "The download was cut short. Try again. If it still fails, download Brisola again.",
                    "bottom": "buttons",
                    "buttons": ["Quit", "Retry", "Download Brisola"]
                }, {
                    "tag": "ready",
                    "drive": () => GateFixture.ready(),
                    "icon": "sparkles",
                    "title": "Brisola is up to date",
                    "message": "Opening your studio.",
                    "bottom": "buttons",
                    "buttons": ["Quit", "Retry"]
                }];
        }

        function test_states(data) {
            data.drive();
            const gate = createTemporaryObject(gateComponent, root);
            compare(find(gate, "gateIcon").name, data.icon);
            compare(find(gate, "gateTitle").text, data.title);
            compare(find(gate, "gateMessage").text, data.message);
            compare(find(gate, "gateProgressBar").visible, data.bottom === "progress");
            compare(find(gate, "gateSpinner").visible, data.bottom === "spinner");
            compare(find(gate, "gateButtons").visible, data.bottom === "buttons");
            compare(visibleButtons(gate), data.buttons);
        }

        function test_theProgressBarIs320WideAtTheStatesFraction() {
            GateFixture.download(1000, 420);
            const gate = createTemporaryObject(gateComponent, root);
            const bar = find(gate, "gateProgressBar");
            compare(bar.width, 320);
            fuzzyCompare(bar.value, 0.42, 1e-9);
        }

        function test_theGateFollowsTheControllerWhileShown() {
            const gate = createTemporaryObject(gateComponent, root);
            GateFixture.offer("3.0");
            compare(find(gate, "gateTitle").text, "Update required");
            mouseClick(buttonNamed(gate, "Update now"));
            compare(GateFixture.installReplies, 1);
            compare(find(gate, "gateMessage").text, "Starting the download...");
            compare(visibleButtons(gate), []);
        }

        function test_afterAStartFailureRetryLeavesTheGateAndDownloadOpensTheBrowser() {
            GateFixture.restart("no release feed is configured.");
            const gate = createTemporaryObject(gateComponent, root);
            const message = "Could not start the update checker: no release feed is configured. Try again. If it still fails, download Brisola again.";
            compare(find(gate, "gateMessage").text, message);
            mouseClick(buttonNamed(gate, "Retry"));
            compare(find(gate, "gateMessage").text, message);
            compare(GateFixture.backgroundChecks, 0);
            mouseClick(buttonNamed(gate, "Download Brisola"));
            compare(GateFixture.openedUrl, "https://downloads.example.com/Brisola.tar.gz");
        }

        function test_aBrowserThatFailsAfterStartingLeavesTheAddressToCopy() {
            GateFixture.restart("no release feed is configured.");
            GateFixture.setOpenersAnswerLater(true);
            const gate = createTemporaryObject(gateComponent, root);
            const notice = find(gate, "downloadNotice");
            const address = find(gate, "downloadAddress");
            mouseClick(buttonNamed(gate, "Download Brisola"));
            verify(!notice.visible, "nothing is known before the opener ends");
            GateFixture.answerOpeners(false);
            tryVerify(() => notice.visible);
            compare(find(gate, "downloadNoticeText").text, "No browser could be opened on this computer. Open this address in a browser to download Brisola:");
            compare(address.text, "https://downloads.example.com/Brisola.tar.gz");
            compare(address.readOnly, true);
            compare(address.selectByMouse, true, "the address can be copied");
            // A browser that opens clears the notice.
            mouseClick(buttonNamed(gate, "Download Brisola"));
            GateFixture.answerOpeners(true);
            verify(!notice.visible);
        }

        // Selecting the address to copy it gives the text keyboard focus; the window's keys go on
        // working, and the text still answers its own.
        function test_ctrlQStillQuitsWhileTheAddressIsSelected() {
            GateFixture.restart("no release feed is configured.");
            GateFixture.setOpenersAnswerLater(true);
            const gate = createTemporaryObject(gateComponent, root);
            const notice = find(gate, "downloadNotice");
            mouseClick(buttonNamed(gate, "Download Brisola"));
            GateFixture.answerOpeners(false);
            tryVerify(() => notice.visible);
            // The user drags over the address, as to copy it.
            const address = find(gate, "downloadAddress");
            const line = address.positionToRectangle(address.length);
            mouseDrag(address, 1, line.y + line.height / 2, address.width - 2, 0);
            verify(address.activeFocus);
            verify(address.selectedText.length > 0, "some of the address is selected");
            quitShortcut.activations = 0;
            keyClick(Qt.Key_Q, Qt.ControlModifier);
            compare(quitShortcut.activations, 1);
            keyClick(Qt.Key_A, Qt.ControlModifier);
            compare(address.selectedText, address.text);
            keyClick(Qt.Key_C, Qt.ControlModifier);
            pasteTarget.text = "";
            pasteTarget.paste();
            compare(pasteTarget.text, address.text, "Ctrl+C copies the address");
            compare(quitShortcut.activations, 1);
        }

        function test_aLongMessageWrapsWithin480AndStaysCentred() {
            GateFixture.fail("The update server at updates.example.com answered with something unexpected while Brisola was downloading the newest release, and the connection was closed before the archive arrived in full.");
            const gate = createTemporaryObject(gateComponent, root);
            const text = find(gate, "gateMessage");
            verify(text.width <= 480);
            verify(text.lineCount > 2);
            const centre = text.mapToItem(gate, text.width / 2, 0).x;
            fuzzyCompare(centre, gate.width / 2, 1);
        }
    }
}
