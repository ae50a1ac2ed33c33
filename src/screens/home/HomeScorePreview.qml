import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Screens

// A chart's first page in a rounded card. While the page is drawn it shows a spinner with
// "Preparing <title>…"; a missing or unreadable PDF leaves the card empty.
Rectangle {
    id: card

    property string title
    property url pdfURL

    readonly property bool waiting: String(card.pdfURL) !== "" && !picture.loaded
    readonly property bool hasPicture: picture.hasPicture
    // Nothing in the card moves: no spinner and no page fading in.
    readonly property bool still: !card.waiting && !fadeIn.running && !growIn.running

    color: Brand.soft
    radius: 22

    HomeScorePicture {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        radius: card.radius
        source: card.pdfURL
        opacity: picture.hasPicture ? 1 : 0
        scale: picture.hasPicture ? 1 : 0.96
        Behavior on opacity {
            enabled: AppMotion.enabled
            NumberAnimation {
                id: fadeIn
                duration: AppMotion.standard
            }
        }
        Behavior on scale {
            enabled: AppMotion.enabled
            NumberAnimation {
                id: growIn
                duration: AppMotion.standard
            }
        }
    }

    Column {
        objectName: "waiting"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        visible: card.waiting
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: card.waiting
            palette.dark: Brand.accent
            implicitWidth: 28
            implicitHeight: 28
        }
        Text {
            objectName: "waitingText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: "Preparing " + card.title + "\u2026"
            font: SystemStyle.system(11, Font.Bold)
            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.55)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: Brand.line
    }
}
