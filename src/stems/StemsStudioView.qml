import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Stems

// The top bar makes the title and tools views in its own place, and the rows are delegates; both
// read this screen by id, which the linter cannot follow.
// qmllint disable unqualified

// The stems studio of one transcription: progress while the stems are separated, a failure with
// Retry, then the mixer rows over a zoomable timeline and the transport. Its title and tools sit in
// the workspace top bar while it is shown.
SpacePlayPause {
    id: screen

    // The transcription's id (its folder path).
    required property string projectID
    required property var store
    required property WorkspaceTools tools
    required property var audioOutputFactory
    // A DesktopServices, to show exported stems; optional.
    property var desktop: null
    // Back to the library; null when the workspace gives none.
    property var close: null

    signal showChart

    readonly property StemsStudioModel model: session.model
    // The model's StemsPlaybackEngine.
    readonly property var playback: model ? model.playback : null
    readonly property int phase: model ? model.phase : StemsStudioModel.NeedsGeneration
    readonly property var tracks: playback ? playback.tracks : []
    readonly property real duration: playback ? playback.duration : 0

    property real zoom: 1
    property real pinchStart: 1
    property bool isScrubbing: false
    property real scrubTime: 0
    property real scrubAnchor: 0
    property bool shown: false

    function togglePlayback() {
        if (!playback)
            return;
        if (playback.isPlaying)
            playback.pause();
        else
            playback.play();
    }

    function setZoom(value) {
        zoom = value;
        pinchStart = value;
    }

    function goBack() {
        if (playback)
            playback.pause();
        tools.clear("stems");
        const closing = screen.close;
        if (typeof closing === "function")
            closing();
    }

    function appear() {
        if (shown)
            return;
        shown = true;
        tools.publishLater("stems", titleView, toolsView);
        if (model)
            model.startIfNeeded();
    }

    function disappear() {
        if (!shown)
            return;
        shown = false;
        if (playback)
            playback.stop(false);
        tools.clearLater("stems", toolsView);
    }

    onToggle: togglePlayback()
    onVisibleChanged: visible ? appear() : disappear()
    onModelChanged: {
        if (shown && model)
            model.startIfNeeded();
    }

    Component.onCompleted: {
        forceActiveFocus();
        if (visible)
            appear();
    }
    Component.onDestruction: {
        disappear();
        // The views read this screen, which is going now: they leave with it rather than a turn
        // later. The owner check still spares another screen's tools.
        tools.clear("stems");
    }

    StemsStudioSession {
        id: session
        projectID: screen.projectID
        store: screen.store
        audioOutputFactory: screen.audioOutputFactory
        desktop: screen.desktop
    }

    // The stems are exported, but no file manager could show them: where to find them by hand.
    MessageAlert {
        id: revealAlert
        objectName: "revealAlert"
        title: "Stems exported"
        message: screen.model ? screen.model.revealMessage : ""
        folder: screen.model ? screen.model.revealFolder : ""
        onClosed: {
            if (screen.model)
                screen.model.dismissRevealMessage();
        }
    }
    Connections {
        target: screen.model

        function onRevealMessageChanged() {
            if (screen.model.revealMessage !== "")
                revealAlert.open();
        }
    }

    // The top bar makes these views; they read this screen by id.
    Component {
        id: titleView

        TranscriptionTitleBar {
            project: screen.model
            close: typeof screen.close === "function" ? screen.goBack : null
        }
    }

    Component {
        id: toolsView

        StemsTopBarTools {
            model: screen.model
            onShowChart: screen.showChart()
        }
    }

    component ZoomButton: PlainButton {
        id: zoomButton

        property string symbol

        implicitWidth: 30
        implicitHeight: 28
        background: Rectangle {
            radius: 8
            color: Brand.soft
            border.width: 1
            border.color: Brand.line
        }
        contentItem: Item {
            SymbolIcon {
                anchors.centerIn: parent
                name: zoomButton.symbol
                size: 13
                weight: Font.DemiBold
                color: zoomButton.enabled ? Brand.ink : Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.25)
            }
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        anchors.margins: 24
        radius: 18
        color: Brand.appBackground
        clip: true

        // Progress while the stems are separated (also before the separation has begun).
        Column {
            id: progress
            objectName: "progressScreen"
            visible: screen.phase === StemsStudioModel.NeedsGeneration || screen.phase === StemsStudioModel.Generating
            width: parent.width
            y: Math.max(0, (parent.height - height) / 3)
            spacing: 16

            Item {
                id: symbol
                anchors.horizontalCenter: parent.horizontalCenter
                width: 34
                height: 34

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "waveform"
                    size: 30
                    weight: Font.Bold
                    color: Brand.accent
                }
                // A lighter band sweeps over the symbol while the engine works.
                Item {
                    id: sweep
                    objectName: "progressSweep"
                    width: 12
                    height: parent.height
                    clip: true
                    visible: AppMotion.enabled

                    SymbolIcon {
                        x: (symbol.width - width) / 2 - sweep.x
                        anchors.verticalCenter: parent.verticalCenter
                        name: "waveform"
                        size: 30
                        weight: Font.Bold
                        color: Qt.lighter(Brand.accent, 1.6)
                    }
                    NumberAnimation on x {
                        running: AppMotion.enabled && progress.visible
                        loops: Animation.Infinite
                        from: -12
                        to: 34
                        duration: AppMotion.page * 3
                        easing.type: Easing.Bezier
                        easing.bezierCurve: AppMotion.bezierCurve
                    }
                }
            }
            BrizText {
                objectName: "status"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, progress.width - 48)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: screen.phase === StemsStudioModel.Generating && screen.model ? screen.model.message : "Preparing your audio"
                size: 14
                weight: Font.Bold
            }
            ProgressBar {
                id: bar
                objectName: "progressBar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(320, progress.width - 48)
                from: 0
                to: 1
                value: StemsStudioRules.progressValue(screen.phase === StemsStudioModel.Generating && screen.model ? screen.model.fraction : 0)
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: Brand.line
                }
                contentItem: Item {
                    implicitHeight: 4

                    Rectangle {
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Brand.accent
                    }
                }
            }
            BrizText {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, progress.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Separating the tracks with the local Brisola engine"
                size: 11
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.45)
            }
        }

        Column {
            id: failure
            objectName: "failureScreen"
            visible: screen.phase === StemsStudioModel.Failed
            width: parent.width
            y: Math.max(0, (parent.height - height) / 3)
            spacing: 14

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "exclamationmark.triangle"
                size: 28
                weight: Font.Bold
                color: Brand.coral
            }
            BrizText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "The tracks could not be separated"
                size: 15
                weight: Font.Bold
            }
            BrizText {
                objectName: "failureMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 420, failure.width - 48)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.model ? screen.model.message : ""
                size: 12
                color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.6)
            }
            PrimaryButton {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: "Retry"
                systemImage: "arrow.clockwise"
                onClicked: screen.model.generate()
            }
        }

        ColumnLayout {
            id: studio
            objectName: "studio"
            anchors.fill: parent
            visible: screen.phase === StemsStudioModel.Ready
            spacing: 0

            Item {
                objectName: "zoomBar"
                Layout.fillWidth: true
                implicitHeight: 12 + 28 + 8

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    y: 12
                    spacing: 8

                    ZoomButton {
                        objectName: "zoomOut"
                        symbol: "minus.magnifyingglass"
                        enabled: StemsStudioRules.canZoomOut(screen.zoom)
                        onClicked: screen.setZoom(StemsStudioRules.zoomOut(screen.zoom))
                    }
                    Text {
                        objectName: "zoomLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 46
                        horizontalAlignment: Text.AlignHCenter
                        text: StemsStudioRules.zoomLabel(screen.zoom)
                        textFormat: Text.PlainText
                        font: BrandFont.font(11, Font.Light)
                        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.55)
                    }
                    ZoomButton {
                        objectName: "zoomIn"
                        symbol: "plus.magnifyingglass"
                        enabled: StemsStudioRules.canZoomIn(screen.zoom)
                        onClicked: screen.setZoom(StemsStudioRules.zoomIn(screen.zoom))
                    }
                }
            }

            Item {
                id: trackArea
                objectName: "trackArea"
                Layout.fillWidth: true
                Layout.fillHeight: true

                readonly property real viewportWidth: StemsStudioRules.timelineWidth(width, 1)
                readonly property real timelineWidth: StemsStudioRules.timelineWidth(width, screen.zoom)
                readonly property real rowsHeight: StemsStudioRules.playheadHeight(screen.tracks.length)

                Flickable {
                    id: rows
                    objectName: "rows"
                    anchors.fill: parent
                    clip: true
                    contentWidth: width
                    contentHeight: content.height + 16
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: rows.contentHeight > rows.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    Row {
                        id: content
                        x: 20
                        spacing: 14

                        Column {
                            id: controlsColumn
                            objectName: "controlsColumn"
                            width: 230
                            spacing: 8

                            Item {
                                width: 1
                                height: 26
                            }
                            Repeater {
                                objectName: "headers"
                                // By count, so a row (and a drag on its knob or slider) outlives
                                // the player's every change of its tracks.
                                model: screen.tracks.length

                                StemTrackControls {
                                    required property int index
                                    readonly property var modelData: screen.tracks[index]

                                    width: 230
                                    track: modelData
                                    tint: StemsStudioRules.tint(modelData.id, modelData.kind)
                                    anySolo: screen.model.anySolo
                                    onToggleMute: screen.playback.toggleMute(modelData.id)
                                    onToggleSolo: screen.playback.toggleSolo(modelData.id)
                                    onSetVolume: volume => screen.playback.setVolume(volume, modelData.id)
                                    onSetPan: pan => screen.playback.setPan(pan, modelData.id)
                                }
                            }
                            PlainButton {
                                objectName: "resetMix"
                                topPadding: 4
                                contentItem: BrizText {
                                    text: "Reset"
                                    size: 11
                                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.45)
                                }
                                onClicked: screen.playback.resetMix()
                            }
                        }

                        Flickable {
                            id: timeline
                            objectName: "timeline"
                            width: trackArea.viewportWidth
                            height: trackArea.rowsHeight + 12
                            clip: true
                            contentWidth: trackArea.timelineWidth
                            contentHeight: height
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.horizontal: ScrollBar {
                                objectName: "timelineScrollBar"
                                policy: trackArea.timelineWidth > timeline.width + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                            }

                            // A zoom keeps the width in range: a narrower timeline cannot stay
                            // scrolled past its end.
                            onContentWidthChanged: contentX = Math.max(0, Math.min(contentX, contentWidth - width))

                            PinchHandler {
                                objectName: "pinch"
                                target: null
                                onScaleChanged: {
                                    if (active)
                                        screen.zoom = StemsStudioRules.pinchZoom(screen.pinchStart, scale);
                                }
                                onActiveChanged: {
                                    if (!active)
                                        screen.pinchStart = screen.zoom;
                                }
                            }
                            Column {
                                id: lanes
                                width: trackArea.timelineWidth
                                spacing: 8

                                TimelineRuler {
                                    objectName: "ruler"
                                    width: lanes.width
                                    height: 26
                                    beats: screen.model ? screen.model.beatTimes : []
                                    downbeatIndexes: screen.model ? screen.model.downbeatIndexes : []
                                    duration: screen.duration
                                    visibleX: timeline.contentX
                                    visibleWidth: timeline.width
                                    onSeek: seconds => screen.playback.seek(seconds)
                                }
                                Repeater {
                                    objectName: "lanes"
                                    model: screen.tracks.length

                                    StemTrackLane {
                                        required property int index
                                        readonly property var modelData: screen.tracks[index]

                                        width: lanes.width
                                        height: 76
                                        track: modelData
                                        waveform: screen.model.waveformCount >= 0 ? screen.model.waveform(modelData.id) : []
                                        beats: modelData.id === "click" ? screen.model.beatTimes : []
                                        downbeatIndexes: screen.model.downbeatIndexes
                                        anySolo: screen.model.anySolo
                                        tint: StemsStudioRules.tint(modelData.id, modelData.kind)
                                        duration: screen.duration
                                        visibleX: timeline.contentX
                                        visibleWidth: timeline.width
                                        onSeek: seconds => screen.playback.seek(seconds)
                                    }
                                }
                            }

                            Item {
                                id: playhead
                                objectName: "playhead"
                                readonly property real time: screen.isScrubbing ? screen.scrubTime : (screen.playback ? screen.playback.currentTime : 0)
                                x: StemsStudioRules.playheadOffset(trackArea.timelineWidth, time, screen.duration)
                                width: 13
                                height: trackArea.rowsHeight

                                Rectangle {
                                    objectName: "playheadLine"
                                    x: (13 - 1.5) / 2
                                    y: 14
                                    width: 1.5
                                    height: parent.height - 14
                                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.85)
                                }
                                Rectangle {
                                    id: handle
                                    objectName: "playheadHandle"
                                    width: 13
                                    height: 14
                                    radius: 3
                                    color: Brand.ink

                                    HoverHandler {
                                        cursorShape: Qt.SizeHorCursor
                                    }
                                    DragHandler {
                                        id: scrub
                                        objectName: "scrub"
                                        target: null
                                        dragThreshold: 0
                                        grabPermissions: PointerHandler.TakeOverForbidden
                                        function follow() {
                                            if (!active || !screen.playback)
                                                return;
                                            const anchor = screen.isScrubbing ? screen.scrubAnchor : screen.playback.currentTime;
                                            const time = StemsStudioRules.scrubTime(anchor, translation.x, trackArea.timelineWidth, screen.duration);
                                            if (time < 0)
                                                return;
                                            if (!screen.isScrubbing) {
                                                screen.scrubAnchor = anchor;
                                                screen.isScrubbing = true;
                                            }
                                            screen.scrubTime = time;
                                        }

                                        onTranslationChanged: follow()
                                        onActiveChanged: {
                                            if (active) {
                                                follow();
                                                return;
                                            }
                                            if (!screen.isScrubbing)
                                                return;
                                            screen.isScrubbing = false;
                                            screen.playback.seek(screen.scrubTime);
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            PlayerBar {
                objectName: "playerBar"
                Layout.fillWidth: true
                currentTime: screen.playback ? screen.playback.currentTime : 0
                duration: screen.duration
                isPlaying: screen.playback ? screen.playback.isPlaying : false
                clickEnabled: screen.playback ? screen.playback.clickEnabled : false
                errorMessage: screen.playback && screen.playback.errorMessage !== "" ? screen.playback.errorMessage : undefined
                onSeek: time => screen.playback.seek(time)
                onToggle: screen.togglePlayback()
                onClickToggled: enabled => screen.playback.clickEnabled = enabled
            }
        }
    }
}
