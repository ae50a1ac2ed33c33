import QtQuick
import QtQuick.Window
import Brisola.Ui

// The brand logo in the frame the caller gives: the full word mark (aspect 3.7624244) or the
// square icon, for light or dark grounds. Without the art, the label "Brisola" with a waveform.
// One accessibility element, "Brisola".
Item {
    id: logo

    enum Contrast {
        OnLight,
        OnDark
    }

    property int contrast: BrandLogoView.Contrast.OnLight
    property bool compact: false
    readonly property string artName: compact ? (contrast === BrandLogoView.Contrast.OnDark ? "brisola-icon-dark" : "brisola-icon-light") : (contrast === BrandLogoView.Contrast.OnDark ? "brisola-full-dark-transparent" : "brisola-full-light")
    readonly property url art: Resources.url("BRAND/" + artName + ".svg")
    readonly property real aspect: compact ? 1.0 : 3.7624244
    readonly property bool showsArt: String(art) !== ""

    Accessible.role: Accessible.Graphic
    Accessible.name: "Brisola"

    Image {
        objectName: "logoArt"
        visible: logo.showsArt
        anchors.centerIn: parent
        width: Math.min(logo.width, logo.height * logo.aspect)
        height: width / logo.aspect
        source: logo.art
        sourceSize.width: width * Screen.devicePixelRatio
        sourceSize.height: height * Screen.devicePixelRatio
        fillMode: Image.Stretch
        Accessible.ignored: true
    }

    Row {
        objectName: "logoFallback"
        visible: !logo.showsArt
        anchors.centerIn: parent
        spacing: 6
        Accessible.ignored: true

        readonly property color tint: logo.contrast === BrandLogoView.Contrast.OnDark ? "white" : Brand.ink

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "waveform"
            size: 15
            weight: Font.Bold
            color: parent.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Brisola"
            font: SystemStyle.system(15, Font.Bold)
            color: parent.tint
        }
    }
}
