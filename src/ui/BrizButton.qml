import QtQuick
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import Brisola.Ui

// The ids of this file are used inside the shadow's component, which this Qt's linter cannot
// follow.
// qmllint disable unqualified

// The brand button: body bold in ink, 18 pt side padding, 42 high, radius 12. Filled buttons are
// accent and turn soft with a 2 pt accent border under the pointer; outlined ones do the opposite.
// Pressed: 97 % size, 82 % opacity. Hovered and enabled: a 2 pt lift (not while pressed) and an
// accent shadow. Disabled: 42 % opacity, no hover at all.
T.Button {
    id: control

    property bool filled: true
    property string systemImage: ""
    // The label's frame is at least this wide; the padding comes on top.
    property real minimumLabelWidth: 0
    // The hover flag: pointer inside, and only while enabled.
    readonly property bool hovering: enabled && hovered
    readonly property bool lifted: enabled && !pressed && hovering
    readonly property bool showsShadow: enabled && hovering
    readonly property bool softLook: filled === hovering

    hoverEnabled: enabled
    // Reached with Tab but not taken by a click, so Space keeps playing and pausing afterwards.
    focusPolicy: Qt.TabFocus
    font: SystemStyle.system(13, Font.Bold)
    leftPadding: 18
    rightPadding: 18
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(minimumLabelWidth, implicitContentWidth) + leftPadding + rightPadding
    implicitHeight: 42

    opacity: !enabled ? 0.42 : (pressed ? 0.82 : 1)
    scale: pressed ? 0.97 : 1
    transform: Translate {
        y: control.liftOffset
    }
    property real liftOffset: lifted ? -2 : 0

    Behavior on opacity {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.micro
        }
    }
    Behavior on scale {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.micro
        }
    }
    Behavior on liftOffset {
        enabled: AppMotion.enabled
        MotionAnimation {
            duration: AppMotion.micro
        }
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 7

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.systemImage
                visible: control.systemImage !== ""
                size: 14
                weight: Font.Bold
                color: Brand.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: Brand.ink
            }
        }
    }

    // The shadow is a blur with shaders of its own: made when the button is first hovered, not for
    // every button a screen makes (a dialog's buttons that never show, say).
    property bool shadowMade: false
    onShowsShadowChanged: {
        if (showsShadow)
            shadowMade = true;
    }

    background: Item {
        Loader {
            objectName: "shadow"
            anchors.fill: shape
            active: control.shadowMade
            sourceComponent: DropShadow {
                // Made transparent, so the first hover fades it in like every later one.
                property bool made: false
                source: shape
                transparentBorder: true
                radius: 14
                samples: 29
                verticalOffset: 8
                color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.26)
                opacity: made && control.showsShadow ? 1 : 0
                visible: opacity > 0
                Component.onCompleted: made = true

                Behavior on opacity {
                    enabled: AppMotion.enabled
                    MotionAnimation {
                        duration: AppMotion.micro
                    }
                }
            }
        }
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: 12
            color: control.softLook ? Brand.soft : Brand.accent
            border.width: control.softLook ? 2 : 0
            border.color: Brand.accent

            Behavior on color {
                enabled: AppMotion.enabled
                ColorAnimation {
                    duration: AppMotion.micro
                    easing.type: Easing.Bezier
                    easing.bezierCurve: AppMotion.bezierCurve
                }
            }
        }
    }
}
