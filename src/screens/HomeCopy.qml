import QtQuick
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Screens

// The home page's hero copy: plan badge, headline, description, drop zone and feature badges.
ColumnLayout {
    id: copy

    property bool compact: false
    property bool centered: false
    property string planLabel

    // Run when the drop zone is clicked.
    signal importAudio
    // Run with a file dropped on the drop zone.
    signal importDroppedAudio(url location)
    readonly property real headlineSize: compact ? 43 : 62
    readonly property int textAlignment: centered ? Text.AlignHCenter : Text.AlignLeft

    spacing: compact ? 16 : 18

    BetaBadge {
        Layout.alignment: copy.centered ? Qt.AlignHCenter : Qt.AlignLeft
        title: copy.planLabel
    }
    Text {
        objectName: "headline"
        Layout.fillWidth: true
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
        Layout.fillWidth: true
        Layout.maximumWidth: 570
        Layout.alignment: copy.centered ? Qt.AlignHCenter : Qt.AlignLeft
        text: "Generate a complete chart with chords, measures, BPM and key. Add sections, correct the result and export it in an editable format."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: copy.textAlignment
        font: copy.compact ? SystemStyle.body : SystemStyle.title3
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.7)
    }
    HeroAudioDropZone {
        objectName: "heroDropZone"
        Layout.fillWidth: true
        Layout.maximumWidth: copy.centered ? 640 : -1
        Layout.alignment: Qt.AlignHCenter
        onOpenPicker: copy.importAudio()
        onDropURL: location => copy.importDroppedAudio(location)
    }
    HomeSignalStrip {
        Layout.fillWidth: true
        centered: copy.centered
    }
}
