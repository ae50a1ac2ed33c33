import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Brisola.Ui

// Not a bound file: this Qt refuses to make a bound component in the mask's loader ("outside its
// creation context"), which left every picture blank. The linter cannot follow the ids used inside
// that component.
// qmllint disable unqualified

// A picture file scaled to fill and clipped to a rounded rectangle, or a soft placeholder with a
// symbol when there is no file or it does not load. The file is read anew whenever the source is
// set (no cache), and only regular files are opened.
Item {
    id: root

    property var source
    property real radius: 5
    property string placeholderSymbol: "music.note"
    property real placeholderSize: 22
    property int placeholderWeight: Font.Bold
    property real borderWidth: 0
    readonly property bool showsPicture: picture.status === Image.Ready
    // The file is still being read; the picture or the placeholder is final once this is false.
    readonly property bool loading: picture.status === Image.Loading
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    Image {
        id: picture
        anchors.fill: parent
        // The software scene graph draws no shader effects: show the picture unmasked there.
        visible: root.showsPicture && !root.masked
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: root.width * Screen.devicePixelRatio
        sourceSize.height: root.height * Screen.devicePixelRatio
        source: Resources.localImage(root.source)
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        visible: false
    }

    // Made only for a picture to mask: most list rows show the placeholder, and a mask is a
    // shader effect with two sources.
    Loader {
        anchors.fill: parent
        active: root.showsPicture && root.masked
        sourceComponent: OpacityMask {
            source: picture
            maskSource: mask
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Brand.soft
        visible: !root.showsPicture

        SymbolIcon {
            anchors.centerIn: parent
            name: root.placeholderSymbol
            size: root.placeholderSize
            weight: root.placeholderWeight
            color: Brand.accent
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: root.borderWidth
        border.color: Brand.line
        visible: root.borderWidth > 0
    }
}
