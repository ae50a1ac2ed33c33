pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems

// The stems studio's track views side by side, for looking at them.
Rectangle {
    id: gallery

    required property StemsStudioModel model
    property bool openMenu: false
    // The model's StemsPlaybackEngine.
    readonly property var playback: model.playback
    readonly property bool anySolo: model.anySolo
    property real zoom: 1

    color: Brand.appBackground

    StemsTopBarTools {
        id: tools
        x: 20
        y: 14
        model: gallery.model
    }
    Timer {
        running: gallery.openMenu
        interval: 50
        onTriggered: {
            const chip = tools.children[1] as TopBarMenu;
            chip.menu.popup(chip, 0, chip.height + 4);
        }
    }

    Flickable {
        id: timeline
        x: 20 + 230 + 14
        y: 60
        width: gallery.width - x - 20
        height: gallery.height - y - 10
        contentWidth: Math.max(width, 240) * gallery.zoom
        contentHeight: column.height
        clip: true

        Column {
            id: column
            width: timeline.contentWidth
            spacing: 8

            TimelineRuler {
                width: parent.width
                height: 26
                beats: gallery.model.beatTimes
                downbeatIndexes: gallery.model.downbeatIndexes
                duration: gallery.playback.duration
                visibleX: timeline.contentX
                visibleWidth: timeline.width
            }
            Repeater {
                model: gallery.playback.tracks

                StemTrackLane {
                    id: lane

                    required property var modelData

                    width: column.width
                    height: 76
                    track: lane.modelData
                    // Re-read whenever a track's peaks arrive.
                    waveform: gallery.model.waveformCount >= 0 ? gallery.model.waveform(lane.modelData.id) : []
                    beats: gallery.model.beatTimes
                    downbeatIndexes: gallery.model.downbeatIndexes
                    anySolo: gallery.anySolo
                    tint: StemsLaneRules.tint(lane.modelData.id, lane.modelData.kind)
                    duration: gallery.playback.duration
                    visibleX: timeline.contentX
                    visibleWidth: timeline.width
                    onSeek: seconds => gallery.playback.seek(seconds)
                }
            }
        }
    }

    Column {
        x: 20
        y: 60 + 26 + 8
        spacing: 8

        Repeater {
            model: gallery.playback.tracks

            StemTrackControls {
                id: header

                required property var modelData

                width: 230
                height: 76
                track: header.modelData
                tint: StemsLaneRules.tint(header.modelData.id, header.modelData.kind)
                anySolo: gallery.anySolo
                onToggleMute: gallery.playback.toggleMute(header.modelData.id)
                onToggleSolo: gallery.playback.toggleSolo(header.modelData.id)
                onSetVolume: volume => gallery.playback.setVolume(volume, header.modelData.id)
                onSetPan: pan => gallery.playback.setPan(pan, header.modelData.id)
            }
        }
    }
}
