import QtQuick
import Brisola.Ui
import Brisola.Stems

// The beat ruler: a tick per beat (taller on downbeats), or per second without beats; a click
// seeks there. The screen feeds the visible range from its scroll position.
Item {
    id: ruler

    property var beats: []
    property var downbeatIndexes: []
    property real duration: 0
    property real visibleX: 0
    property real visibleWidth: -1

    signal seek(real seconds)

    implicitHeight: 26

    StemsTimelineShape {
        objectName: "ticks"
        anchors.fill: parent
        kind: StemsTimelineShape.Ruler
        beats: ruler.beats
        downbeatIndexes: ruler.downbeatIndexes
        duration: ruler.duration
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.34)
        minorOpacity: 0.15 / 0.34
        visibleX: ruler.visibleX
        visibleWidth: ruler.visibleWidth
    }
    MouseArea {
        anchors.fill: parent
        onClicked: mouse => {
            const seconds = StemsLaneRules.seekTime(mouse.x, ruler.width, ruler.duration);
            if (seconds >= 0)
                ruler.seek(seconds);
        }
    }
}
