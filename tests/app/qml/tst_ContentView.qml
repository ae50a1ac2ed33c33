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

    // The sign-in store as the root view reads it.
    Component {
        id: authComponent
        QtObject {
            property string uid: ""
            property string status: ""
            property bool isSigningIn: false
            property bool needsOnboarding: false
            property int refreshes: 0
            function refresh() {
                refreshes += 1;
            }
        }
    }

    // The web engine's warm-up as the root view arms it.
    Component {
        id: warmUpComponent
        QtObject {
            property var windows: []
            function armAfterNextFrame(window) {
                windows = windows.concat([window]);
            }
        }
    }

    Component {
        id: viewComponent
        ContentView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ContentView"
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
            verify(library);
        }

        function make(properties) {
            const all = Object.assign({
                    "signInScreen": Qt.resolvedUrl("RouteScreen.qml"),
                    "onboardingScreen": Qt.resolvedUrl("RouteScreen.qml"),
                    "settingsScreen": Qt.resolvedUrl("RouteScreen.qml"),
                    "accountScreen": Qt.resolvedUrl("RouteScreen.qml"),
                    "store": library.store,
                    "signInRequired": false
                }, properties || {});
            view = createTemporaryObject(viewComponent, root, all);
            verify(view);
            if (view.model.sidebarHidden)
                view.model.toggleSidebar();
            if (!view.model.preferences.betaTourCompleted)
                view.model.closeTour();
            waitForRendering(view);
            return view;
        }

        function page() {
            return findChild(view, "pageLoader").item;
        }

        function test_sidebarWidthAndTopBarFollowTheWidth_data() {
            return [{
                    "tag": "1179.9",
                    "width": 1179.9,
                    "sidebar": 76,
                    "compact": false
                }, {
                    "tag": "1180",
                    "width": 1180,
                    "sidebar": 218,
                    "compact": false
                }, {
                    "tag": "899.9",
                    "width": 899.9,
                    "sidebar": 76,
                    "compact": true
                }, {
                    "tag": "900",
                    "width": 900,
                    "sidebar": 76,
                    "compact": false
                }];
        }

        function test_sidebarWidthAndTopBarFollowTheWidth(data) {
            root.width = data.width;
            root.height = 540;
            make();
            compare(findChild(view, "sidebar").width, data.sidebar);
            compare(findChild(view, "sidebar").expanded, data.sidebar === 218);
            compare(findChild(view, "topBar").compact, data.compact);
        }

        function test_sidebarSwitchesPagesAndEveryIdRebuildsItsPage() {
            make();
            compare(page().objectName, "homePage");
            const pages = {
                "projects": "projectsPage",
                "library": "libraryPage",
                "tips": "tipsPage",
                "settings": "settingsPage",
                "home": "homePage"
            };
            for (const id in pages) {
                mouseClick(findChild(view, "row_" + id));
                compare(view.model.pageID, id);
                compare(page().objectName, pages[id], id);
            }
            mouseClick(findChild(view, "row_settings"));
            compare(page().instruments, ["Bass", "Guitar", "Piano", "Drums", "Voice", "Other"]);
            const before = page();
            view.model.pageID = "somewhere";
            compare(page().objectName, "homePage");
            verify(page() !== before, "a new page id makes a new page");
            compare(findChild(view, "row_home").isSelected, false);
        }

        function test_freeBadgeShowsTheAccountPage() {
            library.addTranscription("One");
            make();
            mouseClick(findChild(view, "betaButton"));
            compare(view.model.pageID, "tips");
            compare(page().objectName, "tipsPage");
            compare(page().projectCount, 1);
            verify(findChild(view, "row_tips").isSelected);
        }

        function test_libraryPageShowsTheLibrary() {
            library.addTranscription("One");
            library.addTranscription("Two");
            make();
            mouseClick(findChild(view, "row_library"));
            compare(findChild(page(), "librarySubtitle").text, "2 files");
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"importAudio\" }", root);
            spy.target = page();
            mouseClick(findChild(page(), "addButton"));
            compare(spy.count, 1);
            tryCompare(view.model, "showImportWizard", true);
        }

        function test_drumsShowTheComingSoonPageUntilBackToTheChart() {
            make();
            library.store.selectedKind = "Drums";
            compare(page().objectName, "comingSoonPage");
            compare(findChild(page(), "comingSoonTitle").text, "Drum Sheet will be available soon");
            compare(findChild(page(), "comingSoonDetail").text, "Drum transcription is in the development queue.");
            mouseClick(findChild(view, "row_settings"));
            compare(page().objectName, "comingSoonPage");
            verify(findChild(view, "row_settings").isSelected);
            mouseClick(findChild(page(), "backToChart"));
            compare(library.store.selectedKind, "Chart");
            compare(library.store.status, "Ready to import audio");
            compare(page().objectName, "libraryPage");
        }

        function test_kindSelectorOpensTheWizardAwayFromTheLibrary() {
            make();
            const sheet = findChild(view, "importWizardSheet");
            view.model.chooseKind("Vocal Chart");
            tryCompare(sheet, "opened", true);
            compare(library.store.selectedKind, "Vocal Chart");
            sheet.close();
            tryCompare(view.model, "showImportWizard", false);
            mouseClick(findChild(view, "row_library"));
            view.model.chooseKind("Nashville Chart");
            compare(library.store.selectedFilter, "Nashville Chart");
            compare(sheet.opened, false);
        }

        // Nothing of the page draws above a sheet's dimming: the home preview's pill, white on
        // midnight, shows no full white while the import sheet is open over it.
        function test_theImportSheetDimsTheHomePreview() {
            library.addTranscription("So What");
            make();
            library.store.reload();
            view.model.preferences.reduceMotion = true;
            view.model.pageID = "library";
            view.model.pageID = "home";
            let pill = null;
            tryVerify(() => (pill = findChild(page(), "readyChip")) !== null && pill.visible && pill.width > 0);
            const brightest = () => {
                const image = grabImage(root);
                const at = pill.mapToItem(root, 0, 0);
                let most = 0;
                for (let x = Math.ceil(at.x); x < at.x + pill.width; x += 2)
                    for (let y = Math.ceil(at.y); y < at.y + pill.height; y += 2)
                        most = Math.max(most, image.red(x, y));
                return most;
            };
            tryVerify(() => brightest() > 250, 5000, "the pill shows white text");
            view.model.importAudio();
            const sheet = findChild(view, "importWizardSheet");
            tryCompare(sheet, "opened", true);
            tryVerify(() => brightest() < 200, 5000, "the pill is under the dimming");
            view.model.preferences.reduceMotion = false;
        }

        function test_sidebarButtonHidesTheSidebarAndTheFlagIsStored() {
            make();
            mouseClick(findChild(view, "sidebarButton"));
            verify(view.model.sidebarHidden);
            tryCompare(findChild(view, "sidebarSlot"), "width", 0);
            const second = createTemporaryObject(viewComponent, root, {
                    "store": library.store,
                    "signInRequired": false
                });
            verify(second.model.sidebarHidden);
            second.model.toggleSidebar();
            verify(!view.model.preferences.sidebarHidden);
        }

        function test_routesFollowTheSignInStore() {
            const auth = createTemporaryObject(authComponent, root);
            library.addTranscription("Kept");
            make({
                    "auth": auth,
                    "signInRequired": true
                });
            // The first appearance runs on the sign-in gate too.
            compare(findChild(view, "route").item.objectName, "signInGate");
            compare(auth.refreshes, 1);
            compare(library.store.projects.count, 1);
            compare(view.model.launchProjectCount, 1);
            auth.uid = "user-1";
            auth.needsOnboarding = true;
            compare(findChild(view, "route").item.objectName, "onboardingPage");
            auth.needsOnboarding = false;
            compare(findChild(view, "route").item.objectName, "workspace");
            view.model.pageID = "settings";
            library.setProcessing(true);
            auth.uid = "";
            compare(findChild(view, "route").item.objectName, "signInGate");
            compare(library.engineStops, 1);
            compare(library.store.status, "Signed out: the analysis in progress was stopped.");
            library.setProcessing(false);
            auth.uid = "user-1";
            compare(page().objectName, "settingsPage", "the root view's page survives the sign-in");
            compare(auth.refreshes, 1);
        }

        function test_theWebEngineWarmsUpOnceTheWorkspaceShowsNotBeforeSignIn() {
            const auth = createTemporaryObject(authComponent, root);
            const warmUp = createTemporaryObject(warmUpComponent, root);
            make({
                    "auth": auth,
                    "signInRequired": true,
                    "webEngineWarmUp": warmUp
                });
            compare(findChild(view, "route").item.objectName, "signInGate");
            auth.needsOnboarding = true;
            auth.uid = "user-1";
            compare(findChild(view, "route").item.objectName, "onboardingPage");
            compare(warmUp.windows.length, 0);
            auth.needsOnboarding = false;
            compare(findChild(view, "route").item.objectName, "workspace");
            compare(warmUp.windows.length, 1);
            compare(warmUp.windows[0], view.Window.window);
            verify(warmUp.windows[0] !== null);
        }
    }
}
