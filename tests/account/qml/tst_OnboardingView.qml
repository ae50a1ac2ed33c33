import QtQuick
import QtTest
import Brisola.Ui
import Brisola.Account
import Brisola.AccountTesting

Item {
    id: root
    width: 1280
    height: 800

    AccountBench {
        id: bench
    }

    SignalSpy {
        id: completions
        target: bench.store
        signalName: "hasCompletedOnboardingChanged"
    }

    // The component belongs to this test and uses its ids.
    // qmllint disable unqualified
    Component {
        id: wizardComponent
        OnboardingView {
            width: root.width
            height: root.height
            auth: bench.store
        }
    }
    // qmllint enable unqualified

    TestCase {
        id: test
        name: "OnboardingView"
        when: windowShown

        property int users: 0

        function initTestCase() {
            AppMotion.enabled = false;
        }

        // A new user each time, so that no test sees another's onboarding.
        function signIn(displayName) {
            bench.store.signOut();
            users += 1;
            bench.signIn("user-" + users, null, displayName === undefined ? null : displayName, null);
            tryCompare(bench.store, "uid", "user-" + users);
        }

        function make(width) {
            const wizard = createTemporaryObject(wizardComponent, root);
            verify(wizard);
            wizard.width = width === undefined ? 1280 : width;
            return wizard;
        }

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01;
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

        function replaceName(wizard, typed) {
            const field = findChild(wizard, "nameField");
            field.forceActiveFocus();
            field.selectAll();
            keyClick(Qt.Key_Delete);
            for (let i = 0; i < typed.length; ++i)
                keyClick(typed[i] === " " ? Qt.Key_Space : typed[i]);
            compare(wizard.name, typed);
        }

        function test_aBlankNameKeepsContinueDisabledAndTheTypedNameReachesTheStore() {
            signIn("Sam Reed");
            const wizard = make();
            const button = findChild(wizard, "continueButton");
            compare(wizard.name, "Sam Reed");
            verify(button.enabled);
            replaceName(wizard, "   ");
            verify(!button.enabled);
            mouseClick(button);
            compare(wizard.step, 0);
            replaceName(wizard, " Ann ");
            verify(button.enabled);
            mouseClick(button);
            compare(wizard.step, 1);
            mouseClick(findChild(wizard, "gotItButton"));
            compare(wizard.step, 2);
            completions.clear();
            verify(bench.store.needsOnboarding);
            compare(wizard.name, " Ann ");
            mouseClick(findChild(wizard, "enterButton"));
            compare(completions.count, 1);
            verify(!bench.store.needsOnboarding);
            compare(bench.store.profileName, "Ann");
            compare(wizard.step, 2);
        }

        function test_theStoredInstrumentShowsSelectedAndAChoiceStaysInTheWizard() {
            signIn("Sam");
            bench.store.updateProfileInstrument("Drums");
            const wizard = make();
            compare(wizard.instrument, "Drums");
            const drums = findChild(wizard, "tile_Drums");
            verify(drums.selected);
            verify(visibleNamed(drums, "check"));
            verify(!findChild(wizard, "tile_Bass").selected);
            mouseClick(findChild(wizard, "tile_Voice"));
            compare(wizard.instrument, "Voice");
            verify(findChild(wizard, "tile_Voice").selected);
            verify(!drums.selected);
            compare(bench.store.profileInstrument, "Drums");
        }

        function test_theWizardReadsTheStoreEachTimeItComesOnScreen() {
            signIn("Sam");
            const wizard = make();
            replaceName(wizard, "Kim");
            wizard.visible = false;
            bench.store.updateProfileInstrument("Piano");
            wizard.visible = true;
            compare(wizard.name, "Sam");
            compare(wizard.instrument, "Piano");
        }

        function test_backKeepsTheAnswersAndTheCounterFollowsTheStep() {
            signIn("Sam");
            const wizard = make();
            const counter = findChild(wizard, "stepCounter");
            const back = findChild(wizard, "backButton");
            compare(counter.text, "1 / 3");
            verify(!back.visible);
            replaceName(wizard, "Lee");
            mouseClick(findChild(wizard, "tile_Guitar"));
            mouseClick(findChild(wizard, "continueButton"));
            compare(counter.text, "2 / 3");
            verify(back.visible);
            mouseClick(findChild(wizard, "gotItButton"));
            compare(counter.text, "3 / 3");
            verify(back.visible);
            mouseClick(back);
            mouseClick(back);
            compare(wizard.step, 0);
            verify(!back.visible);
            compare(wizard.name, "Lee");
            compare(wizard.instrument, "Guitar");
            compare(findChild(wizard, "nameField").text, "Lee");
            verify(findChild(wizard, "tile_Guitar").selected);
            compare(findChild(wizard, "dot0").width, 32);
            compare(findChild(wizard, "dot1").width, 8);
        }

        // As a user sees it, with the fade running: once each move's fade is over, the headline and
        // the controls on screen are those of the step the counter names, forward and back.
        function test_theStepOnScreenFollowsTheCounterWithTheFadeRunning() {
            signIn("Sam");
            AppMotion.enabled = true;
            try {
                const wizard = make(900);
                const body = findChild(wizard, "stepBody");
                const walk = [["continueButton", 1], ["gotItButton", 2], ["backButton", 1], ["backButton", 0], ["continueButton", 1]];
                const shown = [["1 / 3", "LET'S TUNE YOUR SPACE", "profileStep"], ["2 / 3", "ONE FLOW, THREE MOVES", "workflowStep"], ["3 / 3", "COMPLETELY FREE", "betaStep"]];
                for (const [button, step] of walk) {
                    const control = visibleNamed(wizard, button);
                    verify(control, button);
                    mouseClick(control);
                    verify(!body.enabled, "the fade runs");
                    tryVerify(() => body.enabled && body.opacity === 1, 5000, "the fade ends");
                    compare(findChild(wizard, "stepCounter").text, shown[step][0]);
                    compare(findChild(wizard, "eyebrow").text, shown[step][1]);
                    for (let other = 0; other < 3; ++other)
                        compare(findChild(wizard, shown[other][2]).visible, other === step, shown[other][2]);
                }
            } finally {
                AppMotion.enabled = false;
            }
        }

        function test_widthsChooseTheLayoutAndItsSizes_data() {
            return [{
                    "tag": "1400",
                    "width": 1400,
                    "twoColumn": true,
                    "panel": 700,
                    "title": 43,
                    "side": 54,
                    "end": 42
                }, {
                    "tag": "1120",
                    "width": 1120,
                    "twoColumn": true,
                    "panel": 560,
                    "title": 43,
                    "side": 54,
                    "end": 42
                }, {
                    "tag": "1119",
                    "width": 1119,
                    "twoColumn": false,
                    "panel": 1119,
                    "title": 43,
                    "side": 54,
                    "end": 42
                }, {
                    "tag": "760",
                    "width": 760,
                    "twoColumn": false,
                    "panel": 760,
                    "title": 43,
                    "side": 54,
                    "end": 42
                }, {
                    "tag": "759",
                    "width": 759,
                    "twoColumn": false,
                    "panel": 759,
                    "title": 36,
                    "side": 24,
                    "end": 28
                }];
        }

        function test_widthsChooseTheLayoutAndItsSizes(data) {
            signIn("Sam");
            const wizard = make(data.width);
            const panel = findChild(wizard, "stepPanel");
            compare(panel.width, data.panel);
            compare(panel.sideMargin, data.side);
            compare(panel.endMargin, data.end);
            compare(findChild(wizard, "title").size, data.title);
            compare(findChild(wizard, "subtitle").font.pixelSize, data.title === 36 ? SystemStyle.body.pixelSize : SystemStyle.title3.pixelSize);
            const column = findChild(wizard, "videoColumn");
            compare(column.active, data.twoColumn);
            if (data.twoColumn) {
                compare(column.x, data.panel);
                compare(column.width, data.width - data.panel);
                tryVerify(() => findChild(wizard, "videoPanel") !== null);
            } else {
                tryVerify(() => findChild(wizard, "videoPanel") === null);
            }
        }

        function test_eachStepShowsItsOwnClipAndAccentInOnePanel() {
            signIn("Sam");
            const wizard = make(1280);
            const expected = [["profile-piano", Brand.accent, "LET'S TUNE YOUR SPACE"], ["social-guitar", Brand.coral, "ONE FLOW, THREE MOVES"], ["plans-drums", Brand.signal, "COMPLETELY FREE"]];
            const area = findChild(wizard, "videoColumn").item;
            for (let step = 0; step < 3; ++step) {
                wizard.move(step);
                tryCompare(area.children, "length", 1);
                const panel = area.children[0];
                compare(panel.video, expected[step][0]);
                verify(sameColour(panel.accent, expected[step][1]));
                verify(sameColour(findChild(panel, "accentDot").color, expected[step][1]));
                compare(findChild(wizard, "eyebrow").text, expected[step][2]);
                verify(sameColour(findChild(wizard, "eyebrow").color, expected[step][1]));
            }
        }

        function test_aNarrowWindowHasNoPlayer() {
            signIn("Sam");
            const wizard = make(1280);
            tryVerify(() => findChild(wizard, "videoPanel") !== null);
            wizard.width = 900;
            tryVerify(() => findChild(wizard, "videoPanel") === null);
            wizard.width = 1200;
            tryVerify(() => findChild(wizard, "videoPanel") !== null);
        }
    }
}
