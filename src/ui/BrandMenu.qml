import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui

// The kit's pop-up menu: white, rounded, hairline outline.
Menu {
    id: menu

    padding: 6
    topPadding: 6
    bottomPadding: 6

    background: Rectangle {
        implicitWidth: 200
        radius: 10
        color: "white"
        border.width: 1
        border.color: Brand.line
    }

    delegate: BrandMenuItem {
    }
}
