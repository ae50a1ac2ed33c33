import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 400
    height: 200

    // Receives what the area lets travel on.
    Item {
        id: outer
        anchors.fill: parent
        property int received: 0
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space)
                received += 1;
        }

        SpacePlayPause {
            id: area
            anchors.fill: parent

            Rectangle {
                id: plain
                width: 100
                height: 40
            }
            TextField {
                id: field
                y: 60
                width: 200
            }
            IconButton {
                id: iconButton
                x: 250
                systemImage: "doc.on.doc"
            }
            PrimaryButton {
                id: brandButton
                x: 200
                y: 110
                title: "Go"
            }
        }
    }

    SignalSpy {
        id: toggles
        target: area
        signalName: "toggle"
    }

    TestCase {
        name: "SpacePlayPause"
        when: windowShown

        function init() {
            toggles.clear();
            outer.received = 0;
            field.text = "";
            area.textEditingActive = false;
            area.forceActiveFocus();
        }

        function test_spaceTogglesOncePerPressWhenNothingTakesText() {
            keyClick(Qt.Key_Space);
            compare(toggles.count, 1);
            keyClick(Qt.Key_Space);
            compare(toggles.count, 2);
            compare(outer.received, 0); // consumed
        }

        function test_aFocusedTextFieldGetsTheSpace() {
            field.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_B);
            compare(field.text, "a b");
            compare(toggles.count, 0);
        }

        function test_whileTheChartPageEditsSpaceIsNotPlayback() {
            area.textEditingActive = true;
            keyClick(Qt.Key_Space);
            compare(toggles.count, 0);
            compare(outer.received, 1); // travels on
            area.textEditingActive = false; // the page reloaded
            keyClick(Qt.Key_Space);
            compare(toggles.count, 1);
        }

        function test_otherKeysAndChordsAreLeftAlone() {
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space, Qt.ControlModifier);
            compare(toggles.count, 0);
        }

        function test_aClickedButtonDoesNotTakeTheSpaceFromPlayback_data() {
            return [{
                    "tag": "icon",
                    "button": iconButton
                }, {
                    "tag": "brand",
                    "button": brandButton
                },];
        }
        function test_aClickedButtonDoesNotTakeTheSpaceFromPlayback(data) {
            const clicks = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'clicked' }", root);
            clicks.target = data.button;
            mouseClick(data.button);
            compare(clicks.count, 1);
            keyClick(Qt.Key_Space);
            compare(toggles.count, 1);
            compare(clicks.count, 1);
        }

        function test_aClickOnTheBackgroundTakesFocusBackFromAField() {
            field.forceActiveFocus();
            mouseClick(area, 300, 180);
            verify(!field.activeFocus);
            keyClick(Qt.Key_Space);
            compare(toggles.count, 1);
        }
    }
}
