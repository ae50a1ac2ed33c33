import QtQuick
import QtTest
import Brisola.Ui

Item {
    id: root
    width: 600
    height: 300

    Component {
        id: primary
        PrimaryButton {
            x: 50
            y: 50
            title: "Go"
            systemImage: "plus"
        }
    }
    Component {
        id: secondary
        SecondaryButton {
            x: 50
            y: 50
            title: "Go"
            systemImage: "plus"
        }
    }
    Component {
        id: liftable
        Rectangle {
            x: 50
            y: 150
            width: 80
            height: 30
            property alias hover: hover
            transform: Translate {
                y: hover.offset
            }
            MotionHover {
                id: hover
            }
        }
    }

    Component {
        id: iconButton
        IconButton {
            x: 50
            y: 150
            systemImage: "plus"
        }
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function initTestCase() {
            AppMotion.enabled = false;
        }

        function test_aShortTitleGivesTheMinimumSize() {
            const button = createTemporaryObject(primary, root);
            compare(button.width, 168);
            compare(button.height, 42);
        }

        function test_aDisabledButtonIsDimAndIgnoresThePointer() {
            const button = createTemporaryObject(primary, root, {
                    "enabled": false
                });
            const clicks = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'clicked' }", root);
            clicks.target = button;
            mouseMove(button, 20, 20);
            compare(button.hovering, false);
            compare(button.opacity, 0.42);
            compare(button.liftOffset, 0);
            compare(button.showsShadow, false);
            compare(button.softLook, false); // still the accent fill
            mouseClick(button);
            compare(clicks.count, 0);
        }

        function test_pressingShrinksAndDimsButKeepsTheHoverShadowAndDropsTheLift() {
            const button = createTemporaryObject(primary, root);
            mouseMove(button, 20, 20);
            tryCompare(button, "hovering", true);
            compare(button.liftOffset, -2);
            mousePress(button, 20, 20);
            compare(button.scale, 0.97);
            compare(button.opacity, 0.82);
            compare(button.liftOffset, 0);
            compare(button.showsShadow, true);
            mouseRelease(button, 20, 20);
            compare(button.scale, 1);
        }

        // The hover shadow is a blur: no button makes it before it is hovered, and then it fades in
        // and out with the hover.
        function test_theHoverShadowIsMadeOnTheFirstHover() {
            const button = createTemporaryObject(primary, root);
            const shadow = findChild(button, "shadow");
            verify(shadow);
            compare(shadow.item, null);
            mouseMove(button, 20, 20);
            tryCompare(button, "hovering", true);
            verify(shadow.item !== null);
            tryCompare(shadow.item, "opacity", 1);
            verify(shadow.item.visible);
            mouseMove(root, button.x + button.width + 40, button.y + button.height + 40);
            tryCompare(button, "hovering", false);
            tryCompare(shadow.item, "visible", false);
        }

        function test_hoverSwapsTheFilledAndOutlinedLooks_data() {
            return [{
                    "tag": "filled",
                    "component": primary,
                    "rest": false,
                    "hovered": true
                }, {
                    "tag": "outlined",
                    "component": secondary,
                    "rest": true,
                    "hovered": false
                },];
        }
        function test_hoverSwapsTheFilledAndOutlinedLooks(data) {
            const button = createTemporaryObject(data.component, root);
            mouseMove(root, 5, 5);
            compare(button.softLook, data.rest);
            mouseMove(button, 20, 20);
            tryCompare(button, "hovering", true);
            compare(button.softLook, data.hovered);
        }

        function test_anIconButtonLiftsUnderThePointerOnlyWhileEnabled_data() {
            return [{
                    "tag": "enabled",
                    "enabled": true,
                    "lift": -2
                }, {
                    "tag": "disabled",
                    "enabled": false,
                    "lift": 0
                },];
        }
        function test_anIconButtonLiftsUnderThePointerOnlyWhileEnabled(data) {
            const button = createTemporaryObject(iconButton, root, {
                    "enabled": data.enabled
                });
            mouseMove(root, 5, 5);
            mouseMove(button, 10, 10); // the hover is handled as the move is delivered
            compare(button.transform[0].y, data.lift);
        }

        function test_theHoverLiftRisesOnlyWhileEnabled() {
            const item = createTemporaryObject(liftable, root);
            mouseMove(item, 10, 10);
            tryCompare(item.hover, "offset", -2);
            mouseMove(root, 5, 5);
            tryCompare(item.hover, "offset", 0);
            item.hover.enabled = false;
            mouseMove(item, 10, 10);
            wait(20);
            compare(item.hover.offset, 0);
        }
    }
}
