import QtQuick
import QtQuick.Layouts
import Brisola.Ui

// The wizard's decorative side panel: a muted looping clip under a dark gradient, with the step's
// label and headline. It plays while it is on screen and pauses while its window is hidden or
// minimised; its owner makes it only while the sheet is open.
Item {
    id: panel

    property string video
    property string eyebrow
    property string title
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    clip: true

    LoopingVideoPlayer {
        id: loop
        resourceName: panel.video
        subdirectory: "ONBOARDING"
    }

    onOnScreenChanged: onScreen ? loop.play() : loop.pause()
    Component.onCompleted: {
        if (onScreen)
            loop.play();
    }
    Component.onDestruction: loop.pause()

    // Rounded on the leading side only, like the sheet around it.
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Brand.midnight
    }
    Rectangle {
        anchors.right: parent.right
        width: 20
        height: parent.height
        color: Brand.midnight
    }
    LoopingVideoView {
        anchors.fill: parent
        scale: 1.04
        visible: loop.found
        player: loop
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(Brand.midnight.r, Brand.midnight.g, Brand.midnight.b, 0.30)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: Qt.rgba(Brand.midnight.r, Brand.midnight.g, Brand.midnight.b, 0.92)
            }
        }
    }
    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 26
        spacing: 9
        Text {
            objectName: "panelEyebrow"
            Layout.fillWidth: true
            text: panel.eyebrow
            textFormat: Text.PlainText
            font: {
                const f = SystemStyle.caption2;
                f.letterSpacing = 1.5;
                return f;
            }
            color: Brand.accent
        }
        BrizText {
            objectName: "panelTitle"
            Layout.fillWidth: true
            text: panel.title
            size: 27
            wrapMode: Text.WordWrap
            color: "white"
        }
    }
}
