import QtQuick
import Brisola.Ui
import Brisola.Screens

// The featured chart carried in by a drawn pointer, then its tempo, key and title condensing out
// of particles. The host makes a new card for each featured project, so each plays once; a card
// that is destroyed stops where it is.
Item {
    id: card

    property string title
    property url pdfURL
    // The tempo, or undefined when unknown.
    property var bpm
    property string key
    // +1: enters from the trailing side; -1: from the leading side.
    property real direction: 1
    property bool showsCursor: true
    property bool reduceMotion: false

    readonly property alias motion: motion
    readonly property bool showsTempo: card.bpm !== undefined && card.bpm !== null
    readonly property bool showsKey: card.key !== "" && card.key !== "--"

    implicitWidth: 470
    implicitHeight: 620

    HomePreviewMotion {
        id: motion
        direction: card.direction
        reduceMotion: card.reduceMotion
    }

    NumberAnimation {
        id: entry
        objectName: "entry"
        target: motion
        property: "elapsed"
        from: 0
        to: motion.totalSeconds
        duration: motion.totalSeconds * 1000
    }

    Component.onCompleted: {
        if (!card.reduceMotion)
            entry.start();
    }

    // While the chart flies it is drawn once into a layer and only that picture is moved: the
    // software renderer would otherwise redraw the turned card, page and border every frame. The
    // transparent rim keeps the turned edges smooth; at rest the chart is drawn directly, as sharp.
    // The software renderer can miss changes inside a layer, so none is used while the page fades in.
    Item {
        id: flight
        objectName: "chartFlight"
        readonly property real rim: 2
        x: 32 + motion.chartX - flight.rim
        y: 18 + motion.chartY - flight.rim
        width: chart.width + 2 * flight.rim
        height: chart.height + 2 * flight.rim
        rotation: motion.chartRotation
        scale: motion.chartScale
        opacity: motion.chartOpacity
        layer.enabled: motion.chartFlying && chart.still
        layer.smooth: true

        HomeScorePreview {
            id: chart
            objectName: "chart"
            x: flight.rim
            y: flight.rim
            width: card.width - 64
            height: card.height - 36
            antialiasing: true
            title: card.title
            pdfURL: card.pdfURL
        }
    }

    HomePixelMaterialize {
        objectName: "tempoChip"
        visible: card.showsTempo
        x: card.width - width
        y: 58
        progress: motion.chipProgressAt(motion.elapsed, 1.72, card.reduceMotion)
        seed: 17
        particleCount: 76
        HomeInsightChip {
            value: card.showsTempo ? String(card.bpm) : ""
            label: "BPM"
        }
    }

    HomePixelMaterialize {
        objectName: "keyChip"
        visible: card.showsKey
        x: 0
        y: card.height - 88 - height
        progress: motion.chipProgressAt(motion.elapsed, 1.79, card.reduceMotion)
        seed: 113
        particleCount: 76
        HomeInsightChip {
            value: card.key
            label: "KEY"
        }
    }

    HomePixelMaterialize {
        objectName: "readyChip"
        x: card.width - 10 - width
        y: card.height - 30 - height
        progress: motion.chipProgressAt(motion.elapsed, 1.9, card.reduceMotion)
        seed: 227
        particleCount: 92
        HomeReadyChip {
            title: card.title
            maximumWidth: card.width - 40
        }
    }

    // The pointer turns about the card's centre with the layer that holds it.
    Item {
        anchors.fill: parent
        visible: card.showsCursor && !card.reduceMotion && motion.cursorOpacity > 0
        rotation: motion.cursorRotation
        opacity: motion.cursorOpacity
        HomeDragCursor {
            objectName: "pointer"
            x: (card.direction >= 0 ? card.width - 12 - width : 12) + motion.cursorX
            y: 248 + motion.cursorY
            grabbing: motion.grabbing
        }
    }
}
