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
    }
}
