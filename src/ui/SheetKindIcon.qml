import QtQuick
import Brisola.Ui

// The icon of a chart kind (by its text value): a symbol for "Chart" and "Nashville Chart", brand
// art for the vocal and drum kinds, all in `color`. Hidden from accessibility.
Item {
    id: icon

    property string kind
    property real size: 14
    property color color: Brand.ink
    readonly property string symbol: SheetKindChoice.symbol(kind)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SymbolIcon {
        visible: icon.symbol !== ""
        anchors.centerIn: parent
        name: icon.symbol
        size: icon.size
        weight: Font.Light
        color: icon.color
    }
    SVGIcon {
        visible: icon.symbol === ""
        anchors.centerIn: parent
        resource: SheetKindChoice.art(icon.kind)
        size: icon.size
        label: ""
        fallbackSystemImage: SheetKindChoice.fallbackSymbol(icon.kind)
        color: icon.color
        tinted: true
    }
}
