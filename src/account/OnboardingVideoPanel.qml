import QtQuick
import Brisola.Ui

// The wizard's right column: one step's clip, muted and looping, under a darkening gradient and
// the studio caption. It plays while it is on screen and pauses while its window is hidden or
// minimised; `leave()` pauses it for good, fades it out and destroys it with its player. A missing
// clip leaves the gradient and captions alone.
Item {
    id: panel

    required property string video
    required property color accent
    readonly property alias loop: loop

    property bool leaving: false
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    signal gone

    function leave() {
        leaving = true;
        loop.pause();
        if (AppMotion.enabled && opacity > 0) {
            fadeOut.start();
        } else {
            panel.gone();
            panel.destroy();
        }
    }

    clip: true

    LoopingVideoPlayer {
        id: loop
        resourceName: panel.video
        subdirectory: "ONBOARDING"
    }

    onOnScreenChanged: {
        if (onScreen && !leaving && loop.found)
            loop.play();
        else
            loop.pause();
    }
    Component.onCompleted: {
        if (onScreen && loop.found)
            loop.play();
        if (AppMotion.enabled) {
            opacity = 0;
            fadeIn.start();
        }
    }

    MotionAnimation {
        id: fadeIn
        target: panel
        property: "opacity"
        to: 1
        duration: AppMotion.page
    }
    MotionAnimation {
        id: fadeOut
        target: panel
        property: "opacity"
        to: 0
        duration: AppMotion.page
        onFinished: {
            panel.gone();
            panel.destroy();
        }
    }

    LoopingVideoView {
        objectName: "videoView"
        anchors.fill: parent
        player: loop
        scale: 1.03
        enabled: false
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0, 0, 0.54)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0, 0, 0.78)
            }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 42
        spacing: 9

        Row {
            spacing: 8
            Rectangle {
                objectName: "accentDot"
                width: 8
                height: 8
                radius: 4
                color: panel.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "BRISOLA AI MUSIC STUDIO"
                textFormat: Text.PlainText
                font: {
                    const f = SystemStyle.system(SystemStyle.caption2.pixelSize, Font.Bold);
                    f.letterSpacing = 1.8;
                    return f;
                }
                color: "white"
            }
        }
        Text {
            width: parent.width
            text: "Your music, ready to play."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SystemStyle.system(SystemStyle.title2.pixelSize, Font.Bold)
            color: "white"
        }
    }
}
