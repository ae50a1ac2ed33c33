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
            compare(status.text, "WebAuthSessionError 1: The sign-in was cancelled.");
            verify(sameColour(status.color, Brand.coral));
        }

        function test_plainStatusIsSecondaryAndErrorsAreCoral() {
            const gate = createTemporaryObject(gateComponent, root);
            mouseClick(visibleNamed(gate, "googleButton"));
            const status = visibleNamed(gate, "statusLine");
            verify(status);
            compare(status.text, "Missing CLIENT_ID in Firebase");
            verify(sameColour(status.color, SystemStyle.secondaryLabel));
            bench.configure();
            bench.setBrowserOpens(false);
            mouseClick(visibleNamed(gate, "googleButton"));
            tryCompare(status, "text", "AuthError 6: Could not open the Google window");
            verify(sameColour(status.color, Brand.coral));
            compare(bench.store.isSigningIn, false);
        }

        function test_withoutAPhotographTheBackdropIsMidnight() {
            const gate = createTemporaryObject(gateComponent, root);
            compare(find(gate, "photo").visible, false);
            const backdrop = find(gate, "backdrop");
            verify(backdrop.visible);
            verify(sameColour(backdrop.color, Brand.midnight));
        }
    }
}
