import QtQuick
import Brisola.Ui

// The clickable 148 × 96 cover tile with a "photo.badge.plus" badge in its bottom-right corner.
PlainButton {
    id: uploader

    property var url

    implicitWidth: 148
    implicitHeight: 96
    Accessible.name: "Choose a cover image"

    contentItem: Item {
        ProjectCoverView {
            anchors.fill: parent
            source: uploader.url
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            width: badge.implicitWidth + 14
            height: width
            radius: width / 2
            color: SystemStyle.background

            SymbolIcon {
                id: badge
                anchors.centerIn: parent
                name: "photo.badge.plus"
                size: 14
                weight: Font.Normal
                color: Brand.ink
            }
        }
    }
}
