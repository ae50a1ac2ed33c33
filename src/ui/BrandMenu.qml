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

    // Puts an item an Instantiator (`maker`) made after the ones it made with a lower index, which
    // stand first in the menu. Made over several frames, its items arrive last first.
    function insertMade(maker: Instantiator, index: int, item: Item) {
        let at = 0;
        for (let i = 0; i < index; ++i) {
            const earlier = maker.objectAt(i);
            for (let p = 0; p < count; ++p) {
                if (itemAt(p) === earlier) {
                    ++at;
                    break;
                }
            }
        }
        insertItem(at, item);
    }
}
