pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Library
import Brisola.Screens

// The workspace's default page: the invitation to start a transcription (headline, drop zone,
// feature badges) and, when some transcription's chart PDF is on disk, a place for its preview
// card, rotating every 4.333 s. It writes nothing: clicks and drops go to the root view.
Item {
    id: home

    required property ProjectStore store
    property string planLabel: "FREE"
    // The preview card shows its resting pose at once.
    property bool reduceMotion: false

    // Run when the drop zone is clicked.
    signal importAudio
    // Run with a file dropped on the drop zone.
    signal importDroppedAudio(url location)

    readonly property alias carousel: carousel
    readonly property string layout: HomeLayout.layout(width, height, carousel.featuredID !== "")

    HomeCarouselModel {
        id: carousel
        listing: home.store ? home.store.listing : null
    }

    // The carousel's turn, in milliseconds.
    property int carouselInterval: 4333

    // It turns only while the page can be seen: each turn plays a new card's entry and draws its
    // chart's first page, which a hidden or minimised window would pay for unseen.
    Timer {
        objectName: "carouselTimer"
        interval: home.carouselInterval
        repeat: true
        running: home.visible && home.Window.visibility !== Window.Hidden && home.Window.visibility !== Window.Minimized
        onTriggered: carousel.tick()
    }

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    // The accent glow beyond the top-trailing corner.
    RadialGradient {
        x: home.width - width + 120 - 110
        y: -90 - 110
        width: 520 + 220
        height: 520 + 220
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.18)
            }
            GradientStop {
                position: 0.35
                color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.12)
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
        }
    }

    SonicGrid {
        anchors.fill: parent
        opacity: 0.16
    }

    // The featured project's card in a preview place, made anew for each featured project and
    // scaled to fit the place.
    component PreviewSlot: Item {
        id: slot
        property bool active: false
        Repeater {
            model: slot.active && carousel.featuredID !== "" ? [carousel.featuredID] : []
            delegate: HomeIntelligencePreview {
                objectName: "preview"
                readonly property real fit: Math.min(slot.width / 470, slot.height / 620)
                width: 470
                height: 620
                x: (slot.width - width) / 2
                y: (slot.height - height) / 2
                scale: fit
                title: carousel.featuredTitle
                key: carousel.featuredKey
                bpm: carousel.featuredBpm
                pdfURL: carousel.featuredPdfURL
                direction: carousel.direction
                reduceMotion: home.reduceMotion
            }
        }
    }

    // A: the copy beside the preview's place.
    Item {
        anchors.fill: parent
        visible: home.layout === "A"
        objectName: "layoutA"
        RowLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width, 1360) - 108
            spacing: 54
            HomeCopy {
                planLabel: home.planLabel
                onImportAudio: home.importAudio()
                onImportDroppedAudio: location => home.importDroppedAudio(location)
                Layout.fillWidth: true
                Layout.preferredWidth: 610
                Layout.maximumWidth: 610
                Layout.alignment: Qt.AlignVCenter
            }
            PreviewSlot {
                objectName: "previewPlace"
                active: home.layout === "A"
                Layout.preferredWidth: 470
                Layout.preferredHeight: 620
                Layout.maximumHeight: home.height - 64
            }
        }
    }

    // B: the copy above the preview's place, scaled to the width.
    Flickable {
        id: flickB
        anchors.fill: parent
        visible: home.layout === "B"
        objectName: "layoutB"
        readonly property real padding: HomeLayout.stackedPadding(home.width)
        readonly property real previewScale: HomeLayout.previewScale(home.width)
        contentWidth: width
        contentHeight: stack.implicitHeight + 72
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: flickB.contentHeight > flickB.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ColumnLayout {
            id: stack
            x: (flickB.width - width) / 2
            y: 36
            width: Math.min(home.width, 760) - 2 * flickB.padding
            spacing: 34
            HomeCopy {
                planLabel: home.planLabel
                onImportAudio: home.importAudio()
                onImportDroppedAudio: location => home.importDroppedAudio(location)
                Layout.fillWidth: true
                compact: true
            }
            PreviewSlot {
                objectName: "previewPlace"
                active: home.layout === "B"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 470 * flickB.previewScale
                Layout.preferredHeight: 620 * flickB.previewScale
            }
        }
    }

    // C: the copy alone, in the vertical middle when it is short.
    Flickable {
        id: flickC
        anchors.fill: parent
        visible: home.layout === "C"
        objectName: "layoutC"
        readonly property real padding: HomeLayout.copyPadding(home.width)
        contentWidth: width
        contentHeight: Math.max(height, copyC.implicitHeight + 88)
        boundsBehavior: Flickable.StopAtBounds
        HomeCopy {
            id: copyC
            planLabel: home.planLabel
            onImportAudio: home.importAudio()
            onImportDroppedAudio: location => home.importDroppedAudio(location)
            x: (flickC.width - width) / 2
            y: Math.max(44, (flickC.height - implicitHeight) / 2)
            width: Math.min(720, Math.min(home.width, 760) - 2 * flickC.padding)
            compact: HomeLayout.compactCopy(home.width)
            centered: true
        }
    }
}
