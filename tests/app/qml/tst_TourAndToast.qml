import QtQuick
import QtTest
import Brisola.Ui
import Brisola.App
import Brisola.AppTestSupport

Item {
    id: root
    width: 1440
    height: 900

    Component {
        id: libraryComponent
        TestLibrary {
        }
    }

    Component {
        id: viewComponent
        ContentView {
            anchors.fill: parent
            signInRequired: false
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
        }
    }

    TestCase {
        name: "TourAndToast"
        when: windowShown

        property var library
        property var view

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function init() {
            root.width = 1440;
            root.height = 900;
            library = createTemporaryObject(libraryComponent, root);
            view = createTemporaryObject(viewComponent, root, {
                    "store": library.store
                });
            verify(view);
            view.model.preferences.betaTourCompleted = false;
            waitForRendering(view);
        }

        function tour() {
            return findChild(view, "tourOverlay");
        }
        function part(name) {
            const found = findChild(tour(), name);
            verify(found, name);
            return found;
        }
        function counter() {
            return part("tourCounter").text;
        }

        function test_nextAndBackMoveOneStepAndTheLastStepEntersTheStudio() {
            verify(tour().shown);
            compare(counter(), "QUICK GUIDE \u2014 1/4");
            verify(!part("tourBack").visible);
            compare(part("tourNext").title, "Next");
            for (let n = 2; n <= 4; ++n) {
                mouseClick(part("tourNext"));
                compare(counter(), "QUICK GUIDE \u2014 " + n + "/4");
            }
            verify(part("tourBack").visible);
            compare(part("tourNext").title, "Enter the studio");
            compare(part("tourNext").systemImage, "waveform");
            // The shown step's dot is the wide one, in the step's colour.
            const dots = part("tourDots");
            compare(dots.children[3].width, 30);
            compare(dots.children[0].width, 7);
            compare(Qt.colorEqual(dots.children[3].color, Brand.electricBlue), true);
            mouseClick(part("tourBack"));
            compare(counter(), "QUICK GUIDE \u2014 3/4");
            verify(tour().shown);
        }

        function test_closingRecordsTheGuideOnceAndAskingAgainStartsAtTheFirstStep_data() {
            return [{
                    "tag": "close button",
                    "button": "tourClose",
                    "nexts": 1
                }, {
                    "tag": "enter the studio",
                    "button": "tourNext",
                    "nexts": 3
                }];
        }
        function test_closingRecordsTheGuideOnceAndAskingAgainStartsAtTheFirstStep(data) {
            const closes = createTemporaryObject(spyComponent, root, {
                    "target": tour(),
                    "signalName": "closeRequested"
                });
            for (let i = 0; i < data.nexts; ++i)
                mouseClick(part("tourNext"));
            const stepBefore = tour().step;
            mouseClick(part(data.button));
            compare(closes.count, 1);
            compare(tour().step, stepBefore);
            verify(view.model.preferences.betaTourCompleted);
            verify(!tour().shown);
            tryCompare(tour(), "visible", false);
            view.model.showTutorial();
            verify(tour().shown);
            compare(counter(), "QUICK GUIDE \u2014 1/4");
        }

        function test_clicksOnTheDimmedAreaDoNothing() {
            mouseClick(part("tourNext"));
            mouseClick(view, 8, 8);
            mouseClick(view, view.width - 8, view.height - 8);
            verify(tour().shown);
            compare(tour().step, 1);
            verify(!view.model.preferences.betaTourCompleted);
        }

        function test_theVisualPanelAndCardFollowTheWindow_data() {
            return [{
                    "tag": "781 wide",
                    "width": 781,
                    "height": 600,
                    "visual": 310
                }, {
                    "tag": "780 wide",
                    "width": 780,
                    "height": 600,
                    "visual": 250
                }, {
                    "tag": "large",
                    "width": 1440,
                    "height": 900,
                    "visual": 310
                }];
        }
        function test_theVisualPanelAndCardFollowTheWindow(data) {
            root.width = data.width;
            root.height = data.height;
            compare(part("tourVisual").width, data.visual);
            const card = part("tourCard");
            compare(card.width, Math.min(880, data.width - 44));
            compare(card.height, Math.min(510, data.height - 44));
            compare(card.x, (data.width - card.width) / 2);
        }

        function toast() {
            return findChild(view, "milestoneToast");
        }

        function test_theFirstChartShowsTheToastTopRightOnceAndItHidesAfterItsTime() {
            view.model.closeTour();
            view.model.milestoneDuration = 150;
            verify(!toast().shown);
            library.addTranscription("First");
            library.store.reload();
            verify(toast().shown);
            compare(toast().width, 310);
            compare(toast().y, 24);
            compare(toast().x + toast().width, root.width - 24);
            tryCompare(toast(), "shown", false, 5000);
            tryCompare(toast(), "visible", false);
            library.addTranscription("Second");
            library.store.reload();
            compare(library.store.projects.count, 2);
            verify(!toast().shown);
        }

        // The quick guide dims everything of the workspace below it, the first-chart toast too.
        function test_theGuideDimsTheToastBelowIt() {
            view.model.closeTour();
            view.model.milestoneDuration = 600000;
            library.addTranscription("First");
            library.store.reload();
            verify(toast().shown);
            const brightest = () => {
                const image = grabImage(root);
                const at = toast().mapToItem(root, 0, 0);
                let most = 0;
                for (let x = Math.ceil(at.x); x < at.x + toast().width; x += 3)
                    for (let y = Math.ceil(at.y); y < at.y + toast().height; y += 3)
                        most = Math.max(most, image.red(x, y));
                return most;
            };
            tryVerify(() => brightest() > 250, 5000, "the toast shows white");
            view.model.showTutorial();
            tryVerify(() => tour().visible && tour().opacity === 1);
            // White under the guide's 62 % dimming is 97.
            tryVerify(() => brightest() < 110, 5000, "the toast is above the guide's dimming");
        }

        function test_onlyTheToastsCloseButtonReacts() {
            view.model.closeTour();
            view.model.milestoneDuration = 600000;
            root.width = 700;
            root.height = 540;
            library.addTranscription("First");
            library.store.reload();
            verify(toast().shown);
            compare(toast().width, 310);
            const closes = createTemporaryObject(spyComponent, root, {
                    "target": toast(),
                    "signalName": "closeRequested"
                });
            mouseClick(findChild(toast(), "toastTitle"));
            mouseClick(findChild(toast(), "toastIcon"));
            compare(closes.count, 0);
            verify(toast().shown);
            mouseClick(findChild(toast(), "toastClose"));
            compare(closes.count, 1);
            verify(!toast().shown);
        }
    }
}
