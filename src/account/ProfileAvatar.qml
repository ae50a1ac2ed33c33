import QtQuick
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Account

// The round profile picture in a soft 5-point ring with a soft shadow. Only an http or https
// photo is loaded, asynchronously; the initials show at once otherwise, and while it loads or
// after it fails. A loaded photo appears without a transition.
Item {
    id: avatar

    // The photo address as the identity service gave it; null when there is none.
    property var photoURL: null
    property string initials
    readonly property url source: ProfileText.avatarSource(photoURL)
    readonly property bool showsPhoto: photo.status === Image.Ready
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: 96
    implicitHeight: 96

    DropShadow {
        anchors.fill: ring
        source: ring
        radius: 12
        samples: 25
        verticalOffset: 7
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.14)
        transparentBorder: true
    }
    Rectangle {
        id: ring
        anchors.fill: parent
        radius: width / 2
        color: Brand.soft
    }

    Item {
        id: face
        anchors.fill: parent
        anchors.margins: 5

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "white"
        }
        Image {
            id: photo
            objectName: "photo"
            anchors.fill: parent
            // The software scene graph draws no shader effects: the photo shows unmasked there.
            visible: avatar.showsPhoto && !avatar.masked
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: avatar.source
        }
        Rectangle {
            id: circle
            anchors.fill: parent
            radius: width / 2
            visible: false
        }
        OpacityMask {
            anchors.fill: parent
            source: photo
            maskSource: circle
            visible: avatar.showsPhoto && avatar.masked
        }
        Rectangle {
            objectName: "fallback"
            anchors.fill: parent
            radius: width / 2
            color: Brand.soft
            visible: !avatar.showsPhoto

            Text {
                objectName: "initials"
                anchors.centerIn: parent
                text: avatar.initials
                textFormat: Text.PlainText
                font: SystemStyle.system(SystemStyle.title.pixelSize, Font.Bold)
                color: Brand.ink
            }
        }
    }
}
