import QtQuick
import Brisola.Ui
import Brisola.Screens

// The home page's hero copy: plan badge, headline, description, drop zone and feature badges.
// A plain column, so wrapped texts always push what follows down by their real height.
Column {
    id: copy

    property bool compact: false
    property bool centered: false
    property string planLabel
    readonly property real headlineSize: compact ? 43 : 62
    readonly property int textAlignment: centered ? Text.AlignHCenter : Text.AlignLeft

    // Run when the drop zone is clicked.
    signal importAudio
    // Run with a file dropped on the drop zone.
    signal importDroppedAudio(url location)

    function placed(itemWidth: real): real {
        return centered ? (width - itemWidth) / 2 : 0;
    }

    spacing: compact ? 16 : 18

    BetaBadge {
        x: copy.placed(width)
        title: copy.planLabel
    }
    Text {
        objectName: "headline"
        width: copy.width
        textFormat: Text.StyledText
        text: "From audio to chart with <b>AI.</b><br>In seconds."
        wrapMode: Text.WordWrap
        horizontalAlignment: copy.textAlignment
        font: BrandFont.font(copy.headlineSize, Font.Light)
        lineHeightMode: Text.FixedHeight
        lineHeight: BrandFont.lineHeight(copy.headlineSize, Font.Light) - 0.01 * copy.headlineSize
        color: Brand.ink
    }
    Text {
        objectName: "description"
        width: Math.min(copy.width, 570)
        x: copy.placed(width)
        text: "Generate a complete chart with chords, measures, BPM and key. Add sections, correct the result and export it in an editable format."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: copy.textAlignment
        font: copy.compact ? SystemStyle.body : SystemStyle.title3
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.7)
    }
    HeroAudioDropZone {
        objectName: "heroDropZone"
        width: copy.centered ? Math.min(copy.width, 640) : copy.width
        x: copy.placed(width)
        onOpenPicker: copy.importAudio()
        onDropURL: location => copy.importDroppedAudio(location)
    }
    HomeSignalStrip {
        width: copy.width
        centered: copy.centered
    }
}
