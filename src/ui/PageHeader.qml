import QtQuick
import Brisola.Ui

// A page's title block: the title in the brand face at 44 bold, and the subtitle (when given)
// in title 3, secondary.
Column {
    id: header

    property string title
    // A text, or undefined for none.
    property var subtitle: undefined
    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null

    spacing: 4

    BrizText {
        text: header.title
        size: 44
        weight: Font.Bold
        color: Brand.ink
    }
    Text {
        objectName: "subtitle"
        visible: header.hasSubtitle
        text: header.hasSubtitle ? String(header.subtitle) : ""
        textFormat: Text.PlainText
        font: SystemStyle.title3
        color: SystemStyle.secondaryLabel
    }
}
