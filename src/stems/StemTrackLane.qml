import QtQuick
import Brisola.Ui
import Brisola.Stems

// A track's lane: its tint behind the waveform, or the metronome's click ticks; a click seeks.
Item {
    id: lane

    property var track
    property var waveform: []
    property var beats: []
    property var downbeatIndexes: []
    property bool anySolo: false
    property color tint: Brand.accent
    property real duration: 0
    property real visibleX: 0
    property real visibleWidth: -1
    readonly property bool dimmed: StemsLaneRules.isDimmed(track.isMuted, track.isSolo, anySolo)
    readonly property bool isClick: track.id === "click"

    signal seek(real seconds)

    implicitHeight: 76

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(lane.tint.r, lane.tint.g, lane.tint.b, lane.dimmed ? 0.06 : 0.16)
    }
    StemsTimelineShape {
        objectName: "clicks"
        visible: lane.isClick
        x: 3
        width: parent.width - 6
        height: parent.height
        opacity: lane.dimmed ? 0.25 : 0.8
        kind: StemsTimelineShape.Clicks
        beats: lane.isClick ? lane.beats : []
        downbeatIndexes: lane.downbeatIndexes
        duration: lane.duration
        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.75)
        minorOpacity: 0.4 / 0.75
        visibleX: lane.visibleX - 3
        visibleWidth: lane.visibleWidth
    }
    StemsTimelineShape {
        objectName: "waveform"
        visible: !lane.isClick
        x: 3
        y: 9
        width: parent.width - 6
        height: parent.height - 18
        kind: StemsTimelineShape.Waveform
        peaks: lane.isClick ? [] : lane.waveform
        color: Qt.rgba(lane.tint.r, lane.tint.g, lane.tint.b, lane.dimmed ? 0.25 : 0.95)
        visibleX: lane.visibleX - 3
        visibleWidth: lane.visibleWidth
    }
    MouseArea {
        anchors.fill: parent
        onClicked: mouse => {
            const seconds = StemsLaneRules.seekTime(mouse.x, lane.width, lane.duration);
            if (seconds >= 0)
                lane.seek(seconds);
        }
    }
}
