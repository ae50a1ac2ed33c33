import QtQuick
import QtTest
import Brisola.Ui
import Brisola.App
import EditorTest

// The fixture is registered by the test program, where the linter cannot see it.
// qmllint disable unqualified

Item {
    id: root
    width: 1440
    height: 900

    // The sign-in store as the root view reads it: a signed-in user past onboarding.
    Component {
        id: authComponent
        QtObject {
            property string uid: "user-1"
            property string status: ""
            property bool isSigningIn: false
            property bool needsOnboarding: false
            function refresh() {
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
        name: "RouteChange"
        when: windowShown

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function test_signOutWritesAPendingEditBeforeTheEditorGoes() {
            const id = Fixture.transcription({
                    "name": "route-change"
                });
            const auth = createTemporaryObject(authComponent, root);
            const view = createTemporaryObject(viewComponent, root, {
                    "store": Fixture.store,
                    "auth": auth,
                    "audioOutputFactory": Fixture.factory,
                    "signInScreen": Qt.resolvedUrl("../qml/RouteScreen.qml"),
                    "signInRequired": true
                });
            verify(view);
            if (!view.model.preferences.betaTourCompleted)
                view.model.closeTour();
            Fixture.store.pendingReaderProjectID = id;
            view.model.pageID = "library";
            const library = findChild(view, "pageLoader").item;
            tryVerify(() => library.workspace !== null && library.workspace.screenItem !== null);
            const editor = library.workspace.screenItem;
            tryVerify(() => editor.model !== null, 5000);
            const before = Fixture.savedMeasuresPerRow(id);
            verify(before !== 3);

            editor.model.setMeasuresPerRow(3);
            compare(Fixture.savedMeasuresPerRow(id), before, "the edit waits for the autosave");
            auth.uid = "";
            compare(findChild(view, "route").item.objectName, "signInGate");
            compare(Fixture.savedMeasuresPerRow(id), 3);
        }

        function test_theStemsStudioExportsThroughTheApplicationsDesktop() {
            const id = Fixture.transcription({
                    "name": "stems-export"
                });
            // Stems already on disk: the studio opens ready, without a separation.
            verify(Desktop.copyFile(Fixture.folderPath(id, "Blue Bossa.wav"), Fixture.folderPath(id, "Stems/vocals.wav")));
            const auth = createTemporaryObject(authComponent, root);
            const view = createTemporaryObject(viewComponent, root, {
                    "store": Fixture.store,
                    "auth": auth,
                    "audioOutputFactory": Fixture.factory,
                    "desktop": Desktop.services,
                    "signInScreen": Qt.resolvedUrl("../qml/RouteScreen.qml"),
                    "signInRequired": true
                });
            verify(view);
            if (!view.model.preferences.betaTourCompleted)
                view.model.closeTour();
            Fixture.store.pendingReaderProjectID = id;
            view.model.pageID = "library";
            const library = findChild(view, "pageLoader").item;
            tryVerify(() => library.workspace !== null && library.workspace.screenItem !== null);
            library.workspace.model.showStems();
            tryVerify(() => library.workspace.screenItem.objectName === "stemsStudio");
            const studio = findChild(library.workspace.screenItem, "stemsStudioView");
            verify(studio);
            compare(studio.desktop, Desktop.services);
            tryVerify(() => studio.model !== null, 5000);
            const target = Desktop.makeFolder();
            Desktop.folderAnswer = target;
            studio.model.exportStems();
            tryVerify(() => Desktop.revealedItems.length === 1, 5000);
            // The library read the transcription from its folder, which names its title.
            const title = studio.model.title;
            compare(Desktop.revealedItems, [target + "/" + title]);
            compare(Desktop.folderRequests, ["Export|Choose the folder to save the stems."]);
            verify(Fixture.fileExists(target + "/" + title + "/" + title + " - Voice.wav"));
        }
    }
}
