import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

// The shared transport: metronome switch (only when `clickEnabled` is given), back 10 s,
// play/pause, forward 10 s, a scrubbable timeline and an optional error line, with an optional
// accessory at the end. It owns no player: it shows what it is given and reports intents through
// `seek`, `toggle` and `clickToggled`. A drag on the timeline stays local and seeks once on release.
PlayerDock {
    id: bar

    property real currentTime: 0
    property real duration: 0
    property bool isPlaying: false
    // true/false shows the metronome switch; undefined leaves it out.
    property var clickEnabled: undefined
    // A text (even empty) shows the error line; undefined or null leaves it out.
    property var errorMessage: undefined
    property Component accessory: null

    signal seek(real time)
    signal toggle
    signal clickToggled(bool enabled)

    // Scrubbing state, the bar's own.
    property bool isScrubbing: false
    property real scrubTime: 0
    readonly property real displayedTime: isScrubbing ? scrubTime : currentTime
    readonly property bool hasClickSwitch: typeof clickEnabled === "boolean"
    readonly property bool hasError: errorMessage !== undefined && errorMessage !== null

    implicitHeight: content.implicitHeight + 8 + 18

    RowLayout {
        id: content
        anchors.fill: parent
        spacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            // The timeline's 440 cap must not cap the column, which spans the whole bar.
            Layout.maximumWidth: Infinity
            spacing: 8

            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 26

                TransportButton {
                    objectName: "metronomeButton"
                    visible: bar.hasClickSwitch
                    symbol: bar.clickEnabled === true ? "metronome.fill" : "metronome"
                    symbolSize: 14
                    tint: bar.clickEnabled === true ? Brand.electricBlue : Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.5)
                    Accessible.name: "Metronome click"
                    onClicked: bar.clickToggled(!bar.clickEnabled)
                }
                TransportButton {
                    objectName: "backButton"
                    symbol: "backward.fill"
                    symbolSize: 15
                    Accessible.name: "Back 10 seconds"
                    onClicked: bar.seek(PlayerBarRules.backTarget(bar.currentTime))
                }
                TransportButton {
                    objectName: "playButton"
                    symbol: bar.isPlaying ? "pause.fill" : "play.fill"
                    symbolSize: 22
                    Accessible.name: bar.isPlaying ? "Pause" : "Play"
                    onClicked: bar.toggle()
                }
                TransportButton {
                    objectName: "forwardButton"
                    symbol: "forward.fill"
                    symbolSize: 15
                    Accessible.name: "Forward 10 seconds"
                    onClicked: bar.seek(PlayerBarRules.forwardTarget(bar.currentTime, bar.duration))
                }
            }

            RowLayout {
                id: timeline
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 440
                spacing: 12

                // Digits of the brand face are not all one width; a fixed frame keeps the slider still.
                TextMetrics {
                    id: widest
                    font: BrandFont.font(10, Font.Light)
                    text: "00:00"
                }

                BrizText {
                    objectName: "elapsedLabel"
                    Layout.preferredWidth: widest.advanceWidth
                    horizontalAlignment: Text.AlignRight
                    size: 10
                    weight: Font.Light
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.45)
                    text: PlayerBarRules.timeText(bar.displayedTime)
                }

                Slider {
                    id: slider
                    objectName: "timelineSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: PlayerBarRules.sliderMaximum(bar.duration)
                    value: bar.displayedTime
                    focusPolicy: Qt.NoFocus

                    onPressedChanged: {
                        if (pressed) {
                            bar.scrubTime = bar.currentTime;
                            bar.isScrubbing = true;
                        } else {
                            bar.isScrubbing = false;
                            bar.seek(bar.scrubTime);
                        }
                    }
                    onMoved: bar.scrubTime = value

                    background: Item {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        implicitWidth: 200
                        implicitHeight: 4
                        width: slider.availableWidth
                        height: 4

                        Rectangle {
                            anchors.fill: parent
                            radius: 2
                            color: Brand.line
                        }
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: Brand.accent
                        }
                    }

                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        implicitWidth: 14
                        implicitHeight: 14
                        radius: 7
                        color: "white"
                        border.width: 1
                        border.color: slider.pressed ? Brand.accent : Brand.line
                    }
                }

                BrizText {
                    objectName: "totalLabel"
                    Layout.preferredWidth: widest.advanceWidth
                    size: 10
                    weight: Font.Light
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.45)
                    text: PlayerBarRules.timeText(bar.duration)
                }
            }

            // The caption line keeps its place with or without a text: the bar sits on the window's
            // bottom edge, so a line that came and went would move every button above it.
            Item {
                Layout.fillWidth: true
                implicitHeight: captionLine.height

                FontMetrics {
                    id: captionLine
                    font: SystemStyle.caption
                }

                Text {
                    objectName: "errorLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    visible: bar.hasError
                    text: bar.hasError ? String(bar.errorMessage) : ""
                    textFormat: Text.PlainText
                    font: SystemStyle.caption
                    color: Brand.coral
                    elide: Text.ElideRight
                }
            }
        }

        Loader {
            objectName: "accessory"
            active: bar.accessory !== null
            visible: active
            sourceComponent: bar.accessory
        }
    }

    component TransportButton: PlainButton {
        id: button

        property string symbol
        property real symbolSize: 15
        property color tint: Brand.ink

        width: symbolSize + 16
        height: symbolSize + 16
        // The squares differ in size; the row centres them on one line.
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined

        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                name: button.symbol
                size: button.symbolSize
                weight: Font.Medium
                color: button.tint
            }
        }
    }
}
