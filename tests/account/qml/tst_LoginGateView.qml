pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Account
import Brisola.AccountTesting

Item {
    id: root
    width: 1440
    height: 900

    GateBench {
        id: bench
    }

    // The component belongs to this test and uses its ids.
    // qmllint disable unqualified
    Component {
        id: gateComponent
        LoginGateView {
            width: root.width
            height: root.height
            auth: bench.store
        }
    }
    // qmllint enable unqualified

    TestCase {
        id: test
        name: "LoginGateView"
        when: windowShown

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function cleanup() {
            bench.store.cancelSignIn();
            bench.unconfigure();
            bench.setBrowserOpens(true);
            bench.setBrowserAnswersLater(false);
        }

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01;
        }

        function find(item, name) {
            return findChild(item, name);
        }

        function visibleNamed(item, name) {
            if (item.objectName === name && item.visible)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = visibleNamed(item.children[i], name);
                if (found)
                    return found;
            }
            if (item.contentItem && item.contentItem !== item) {
                const inner = visibleNamed(item.contentItem, name);
                if (inner)
                    return inner;
            }
            return null;
        }

        // The texts of every visible text item below `item`.
        function visibleTexts(item) {
            if (!item.visible)
                return [];
            let texts = item.text !== undefined && item.text !== "" && item instanceof Text ? [item.text] : [];
            for (let i = 0; i < item.children.length; ++i)
                texts = texts.concat(visibleTexts(item.children[i]));
            const inner = item.contentItem;
            if (inner && inner !== item && Array.prototype.indexOf.call(item.children, inner) < 0)
                texts = texts.concat(visibleTexts(inner));
            return texts;
        }

        function test_switchesLayoutAtItsWidths_data() {
            return [{
                    "tag": "960",
                    "width": 960,
                    "sideBySide": true,
                    "padding": 42
                }, {
                    "tag": "959",
                    "width": 959,
                    "sideBySide": false,
                    "padding": 42
                }, {
                    "tag": "760",
                    "width": 760,
                    "sideBySide": false,
                    "padding": 42
                }, {
                    "tag": "759",
                    "width": 759,
                    "sideBySide": false,
                    "padding": 24
                }, {
                    "tag": "1600",
                    "width": 1600,
                    "sideBySide": true,
                    "padding": 42
                }];
        }

        function test_switchesLayoutAtItsWidths(data) {
            const gate = createTemporaryObject(gateComponent, root);
            verify(gate);
            gate.width = data.width;
            gate.height = 700;
            compare(find(gate, "sideBySide").visible, data.sideBySide);
            compare(find(gate, "stacked").visible, !data.sideBySide);
            if (data.sideBySide)
                compare(find(gate, "sideBySide").width, Math.min(data.width, 1300));
            else
                compare(find(gate, "stackedColumn").padding, data.padding);
        }

        function test_buttonFollowsTheSigningInFlag() {
            bench.configure();
            const gate = createTemporaryObject(gateComponent, root);
            const button = visibleNamed(gate, "googleButton");
            verify(button);
            const label = visibleNamed(gate, "googleButtonLabel");
            compare(label.text, "Continue with Google");
            verify(button.enabled);
            verify(!visibleNamed(gate, "cancelSignIn"));
            verify(!visibleNamed(gate, "statusLine"));
            mouseClick(button);
            tryCompare(bench.store, "isSigningIn", true);
            compare(label.text, "Connecting to Google…");
            verify(!button.enabled);
            verify(visibleNamed(gate, "cancelSignIn"));
            tryCompare(bench, "browserOpens", 1);

            // A click while signing in starts nothing.
            mouseClick(button);
            wait(0);
            compare(bench.browserOpens, 1);
            mouseClick(visibleNamed(gate, "cancelSignIn"));
            compare(bench.store.isSigningIn, false);
            compare(label.text, "Continue with Google");
            verify(button.enabled);
            const status = visibleNamed(gate, "statusLine");
            compare(status.text, "Browser sign-in error 1: The sign-in was cancelled.");
            verify(sameColour(status.color, Brand.coral));
        }

        function test_plainStatusIsSecondaryAndErrorsAreCoral() {
            bench.configure("");
            const gate = createTemporaryObject(gateComponent, root);
            mouseClick(visibleNamed(gate, "googleButton"));
            const status = visibleNamed(gate, "statusLine");
            verify(status);
            compare(status.text, "Missing CLIENT_ID in Firebase");
            verify(sameColour(status.color, SystemStyle.secondaryLabel));
            bench.configure();
            bench.setBrowserOpens(false);
            mouseClick(visibleNamed(gate, "googleButton"));
            tryCompare(status, "text", "No browser could be opened. Open the sign-in link below in a browser on this computer.");
            verify(sameColour(status.color, SystemStyle.secondaryLabel));
            verify(bench.store.isSigningIn);
            // Said once: the link comes without a second sentence about the browser.
            tryVerify(() => visibleNamed(gate, "signInLink") !== null);
            compare(visibleTexts(gate).filter(text => text.indexOf("browser") >= 0), [status.text]);
            mouseClick(visibleNamed(gate, "cancelSignIn"));
            compare(status.text, "Browser sign-in error 1: The sign-in was cancelled.");
            verify(sameColour(status.color, Brand.coral));
        }

        // A browser that starts and then fails (it refuses to run, crashes) leaves no page: the
        // card turns into the one for no browser at all, with its one sentence and the link.
        function test_theLinkIsOfferedWhenTheBrowserFailsAfterStarting() {
            bench.configure();
            bench.setBrowserAnswersLater(true);
            const gate = createTemporaryObject(gateComponent, root);
            mouseClick(visibleNamed(gate, "googleButton"));
            tryVerify(() => visibleNamed(gate, "signInLinkHeading") !== null);
            const status = visibleNamed(gate, "statusLine");
            compare(status.text, "Opening Google...");
            bench.answerBrowser(false);
            tryCompare(status, "text", "No browser could be opened. Open the sign-in link below in a browser on this computer.");
            verify(!visibleNamed(gate, "signInLinkHeading"));
            compare(visibleTexts(gate).filter(text => text.indexOf("browser") >= 0), [status.text]);
            compare(visibleNamed(gate, "signInAddressText").text, bench.lastOpened);
            verify(visibleNamed(gate, "copyLink"));
            verify(visibleNamed(gate, "cancelSignIn"));
            verify(bench.store.isSigningIn);
        }

        // Once the browser was asked, the address is there to open anywhere: elided in the middle
        // until clicked, then whole and selected, and "Copy link" puts it on the clipboard.
        function test_theSignInLinkIsOfferedOnceTheBrowserWasAsked() {
            bench.configure();
            root.width = 700;
            root.height = 540;
            try {
                const gate = createTemporaryObject(gateComponent, root);
                verify(!visibleNamed(gate, "signInLink"));
                // The smallest window: the column scrolls, and its bar says so.
                const stacked = find(gate, "stacked");
                verify(stacked.contentHeight > stacked.height);
                verify(stacked.ScrollBar.vertical.visible);
                mouseClick(visibleNamed(gate, "googleButton"));
                tryVerify(() => visibleNamed(gate, "signInLink") !== null);
                // A browser was started, so the status does not speak of the link: its heading does.
                compare(visibleNamed(gate, "statusLine").text, "Opening Google...");
                compare(visibleNamed(gate, "signInLinkHeading").text, "If no browser opened, open this link in a browser on this computer:");
                // The link is scrolled into view.
                const link = visibleNamed(gate, "signInLink");
                tryVerify(() => {
                    const top = link.mapToItem(gate, 0, 0).y;
                    return top >= 0 && top + link.height <= gate.height;
                });
                const address = bench.lastOpened;
                verify(address.startsWith("http://127.0.0.1:9/o/oauth2/v2/auth?client_id=gate-client"));
                compare(bench.store.signInAddress, address);
                const elided = visibleNamed(gate, "signInAddressText");
                compare(elided.text, address);
                verify(elided.truncated);
                const field = visibleNamed(gate, "signInAddressField");
                mouseClick(elided);
                verify(field.activeFocus);
                compare(field.selectedText, address);
                verify(!visibleNamed(gate, "signInAddressText"));
                mouseClick(visibleNamed(gate, "copyLink"));
                compare(bench.clipboardText(), address);
                compare(visibleNamed(gate, "copyLink").Accessible.name, "Link copied");
                mouseClick(visibleNamed(gate, "cancelSignIn"));
                verify(!visibleNamed(gate, "signInLink"));
                compare(bench.store.signInAddress, "");
            } finally {
                root.width = 1440;
                root.height = 900;
            }
        }

        // A copy without an identity configuration cannot sign in: the card says so, and where
        // to read how to set it up, instead of showing a button that cannot work.
        function test_withoutAnIdentityConfigurationTheCardSaysSignInIsNotSetUp() {
            const gate = createTemporaryObject(gateComponent, root);
            verify(!visibleNamed(gate, "googleButton"));
            const notice = visibleNamed(gate, "signInNotSetUp");
            verify(notice);
            compare(notice.text, "Sign-in is not set up for this copy of Brisola. Its README explains how to set it up, under \u201cSigning in\u201d.");
            bench.configure();
            verify(visibleNamed(gate, "googleButton"));
            verify(!visibleNamed(gate, "signInNotSetUp"));
        }

        // A configuration that is there but cannot be read is named with its reason, not called missing.
        function test_anUnreadableIdentityConfigurationIsNamedOnTheCard() {
            const gate = createTemporaryObject(gateComponent, root);
            const reason = "Sign-in is not set up: Brisola cannot read its identity configuration /home/a/.config/Brisola/identity.json (Permission denied).";
            bench.cannotReadConfiguration(reason);
            compare(visibleNamed(gate, "signInNotSetUp").text, reason);
            verify(!visibleNamed(gate, "googleButton"));
            bench.unconfigure();
            compare(visibleNamed(gate, "signInNotSetUp").text, "Sign-in is not set up for this copy of Brisola. Its README explains how to set it up, under \u201cSigning in\u201d.");
        }

        function test_theShippedPhotographShowsOverTheBackdrop() {
            const gate = createTemporaryObject(gateComponent, root);
            verify(String(gate.photo).endsWith("/BRAND/login-studio.jpg"));
            tryVerify(() => find(gate, "photo").visible);
            const photo = find(gate, "photo");
            compare(photo.status, Image.Ready);
            verify(photo.sourceSize.width >= 1440 && photo.sourceSize.height >= 900);
        }

        function test_withoutAPhotographTheBackdropIsMidnight() {
            const gate = createTemporaryObject(gateComponent, root);
            gate.photo = "";
            compare(find(gate, "photo").visible, false);
            const backdrop = find(gate, "backdrop");
            verify(backdrop.visible);
            verify(sameColour(backdrop.color, Brand.midnight));
        }
    }
}
