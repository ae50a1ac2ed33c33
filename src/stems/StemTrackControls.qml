import QtQuick
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems

// A track's header: mute and solo badges, its label and icon, a volume slider and a pan knob.
Item {
    id: controls

    // A track of the stems player (id, label, kind, volume, pan, isMuted, isSolo).
    property var track
    property color tint: Brand.accent
    property bool anySolo: false
    readonly property bool dimmed: StemsLaneRules.isDimmed(track.isMuted, track.isSolo, anySolo)

    signal toggleMute
    signal toggleSolo
    signal setVolume(real volume)
    signal setPan(real pan)

    implicitWidth: 230
    implicitHeight: 76

    component Badge: PlainButton {
        id: badge

        property bool active: false
        property color activeColor: Brand.accent
        property string help

        implicitWidth: 22
        implicitHeight: 22
        Accessible.name: help

        contentItem: Item {
        }
        background: Rectangle {
            radius: 6
            color: badge.active ? badge.activeColor : Brand.soft
            border.width: 1
            border.color: badge.active ? badge.activeColor : Brand.line

            Text {
                anchors.centerIn: parent
                text: badge.text
                textFormat: Text.PlainText
                font: SystemStyle.system(10, Font.Black)
                color: badge.active ? "white" : Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.55)
            }
        }
        HelpTip {
            visible: badge.hovered
            text: badge.help
        }
    }

    Column {
        anchors.fill: parent
        spacing: 10

        Row {
            width: parent.width
            spacing: 7

            Badge {
                objectName: "muteBadge"
                text: "M"
                help: "Mute"
                active: controls.track.isMuted
                activeColor: Brand.coral
                onClicked: controls.toggleMute()
            }
            Badge {
                objectName: "soloBadge"
                text: "S"
                help: "Solo"
                active: controls.track.isSolo
                activeColor: Brand.accent
                onClicked: controls.toggleSolo()
            }
            BrizText {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22 * 2 - 7 * 3 - 18 - 4
                text: controls.track.label
                size: 12.5
                weight: Font.Bold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: controls.dimmed ? Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.35) : Brand.ink
            }
            Item {
                objectName: "trackIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                opacity: controls.dimmed ? 0.3 : 0.75

                SymbolIcon {
                    anchors.centerIn: parent
                    visible: controls.track.id === "mix" || controls.track.id === "click"
                    name: controls.track.id === "mix" ? "waveform" : "metronome"
                    size: 12
                    weight: Font.DemiBold
                    color: Brand.ink
                }
                SVGIcon {
                    anchors.centerIn: parent
                    visible: controls.track.id !== "mix" && controls.track.id !== "click"
                    resource: StemsLaneRules.iconResource(controls.track.id)
                    size: 18
                    label: controls.track.label
                    fallbackSystemImage: "music.note"
                }
            }
        }
        Row {
            spacing: 12

            Slider {
                id: volume
                objectName: "volumeSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                from: 0
                to: 1
                value: controls.track.volume
                onMoved: controls.setVolume(value)

                background: Rectangle {
                    x: volume.leftPadding
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    width: volume.availableWidth
                    height: 3
                    radius: 1.5
                    color: Brand.line

                    Rectangle {
                        width: volume.visualPosition * parent.width
                        height: parent.height
                        radius: 1.5
                        color: controls.tint
                    }
                }
                handle: Rectangle {
                    x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: "white"
                    border.width: 1
                    border.color: Brand.line
                }
            }
            PanKnob {
                objectName: "panKnob"
                pan: controls.track.pan
                onSetPan: pan => controls.setPan(pan)
            }
        }
    }
}
