import QtQuick
import QtQuick.Window
import Brisola.Ui

// A square icon from brand art "BRAND/<resource>.svg", or the fallback symbol at 0.8 × size when
// the art is missing. An empty label hides it from accessibility.
Item {
    id: icon

    property string resource
    property real size: 24
    property string label
    property string fallbackSystemImage
    property color color: Brand.ink
    // Draws the art in `color` instead of its own colours.
    property bool tinted: false
    // No resource (yet, or a kind drawn by a symbol) asks for no file: "BRAND/.svg" is none.
    readonly property url art: resource === "" ? "" : tinted ? Resources.tintedArt("BRAND/" + resource + ".svg", color) : Resources.url("BRAND/" + resource + ".svg")
    readonly property bool showsArt: String(art) !== ""

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: label
    Accessible.ignored: label === ""

    Image {
        objectName: "art"
        visible: icon.showsArt
        anchors.centerIn: parent
        width: icon.size
        height: icon.size
        source: icon.art
        sourceSize.width: icon.size * Screen.devicePixelRatio
        sourceSize.height: icon.size * Screen.devicePixelRatio
        fillMode: Image.PreserveAspectFit
    }
    SymbolIcon {
        objectName: "fallback"
        visible: !icon.showsArt
        anchors.centerIn: parent
        name: icon.fallbackSystemImage
        size: icon.size * 0.8
        weight: Font.Light
        color: icon.color
    }
}
