import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brisola.Ui
import Brisola.Library
import Brisola.Reader

// The ids of this file are used inside its inline components and delegates, which this Qt's
// linter cannot follow.
// qmllint disable unqualified

// The score reader: the transcription's PDF score with a beat cursor while its audio plays, and
// section boxes placed, moved, resized and deleted by the user.
SpacePlayPause {
    id: screen

    required property string projectID
    required property ProjectStore store
    required property WorkspaceTools tools
    required property AudioOutputFactory audioOutputFactory

    signal exportChart
    signal showStems

    readonly property bool compact: width < 860
    readonly property real pagePadding: compact ? 12 : 24
    property bool showingSections: false
    readonly property alias session: session
    readonly property alias pageView: pageView

    onToggle: {
        if (session.playback)
            session.playback.toggle();
    }

    ScoreReaderSession {
        id: session
        projectID: screen.projectID
        store: screen.store
        audioOutputFactory: screen.audioOutputFactory
    }

    function publishTools() {
        const stems = session.hasAudio;
        const exportable = session.canExportChart;
        if (!stems && !exportable)
            return;
        screen.tools.publishLater("scoreReader", null, toolRow);
    }

    function clearTools() {
        screen.tools.clearLater("scoreReader", toolRow);
    }

    function appeared() {
        session.sections.load();
        publishTools();
    }

    // A page index beyond what a page view can hold stays an index past the end.
    function turnTo(page: real) {
        pageView.requestedPage = Math.min(page, 2147483647);
    }

    function openStems() {
        if (session.playback)
            session.playback.pause();
        screen.showStems();
    }

    // Takes the keys at once, as the other working areas do, so Space plays without a click.
    Component.onCompleted: {
        forceActiveFocus();
        if (visible)
            appeared();
    }
    Component.onDestruction: clearTools()
    onVisibleChanged: visible ? appeared() : disappeared()

    // Leaving stops the sound and keeps the position; every section edit was saved when made.
    function disappeared() {
        clearTools();
        if (session.playback)
            session.playback.leave();
    }

    // Published once per appearance; the row shows what applied then.
    Component {
        id: toolRow
        Row {
            spacing: 10
            TopBarToolButton {
                objectName: "stemsTool"
                anchors.verticalCenter: parent.verticalCenter
                visible: session.hasAudio
                title: "Stems"
                systemImage: "waveform"
                onClicked: screen.openStems()
            }
            TopBarToolButton {
                objectName: "exportTool"
                anchors.verticalCenter: parent.verticalCenter
                visible: session.canExportChart
                title: "Export"
                systemImage: "arrow.down.doc"
                onClicked: screen.exportChart()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Brand.appBackground

        EmptyStateView {
            objectName: "noPdf"
            anchors.fill: parent
            anchors.margins: 24
            visible: !session.hasPdf
            title: "No PDF"
            systemImage: "doc"
            detail: "This transcription has no chart to read."
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            visible: session.hasPdf

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    id: pageFrame
                    anchors.fill: parent
                    anchors.margins: screen.pagePadding
                    radius: 10
                    color: Brand.soft
                    clip: true

                    ScorePageView {
                        id: pageView
                        objectName: "pageView"
                        anchors.fill: parent
                        // Inside the frame's rounded corners.
                        anchors.margins: 4
                        fillColor: Brand.soft
                        source: session.hasPdf ? session.pdfURL : ""
                        twoPageMode: true
                        zoomStep: 0
                        beats: session.playback ? session.playback.beats : undefined
                        activeBeatId: session.playback ? session.playback.activeBeatId : ""
                        sections: session.sections
                        onPlayBeat: beatId => {
                            if (session.playback)
                                session.playback.playFrom(beatId);
                        }

                        // Every change of the player redraws the screen and so updates the view.
                        Connections {
                            target: session.playback
                            function onChanged() {
                                pageView.applyInputs();
                            }
                        }
                    }

                    EmptyStateView {
                        objectName: "cannotShow"
                        anchors.fill: parent
                        anchors.margins: 24
                        visible: pageView.problem !== ""
                        title: "This PDF cannot be shown"
                        systemImage: "doc"
                        detail: pageView.problem
                    }

                    // The pages stay in view: a line over their foot says what could not be read.
                    Rectangle {
                        objectName: "partlyRead"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 12
                        width: Math.min(noticeText.implicitWidth + 24, parent.width - 24)
                        height: noticeText.implicitHeight + 12
                        radius: 8
                        color: Brand.canvas
                        border.width: 1
                        border.color: Brand.line
                        visible: pageView.notice !== "" && pageView.problem === ""

                        Text {
                            id: noticeText
                            anchors.fill: parent
                            anchors.margins: 6
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            text: pageView.notice
                            textFormat: Text.PlainText
                            font: SystemStyle.caption
                            color: Brand.coral
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }

            Loader {
                id: dockLoader
                objectName: "dock"
                Layout.fillWidth: true
                active: session.hasPdf
                // Both facts arrive together, once the session has found the project.
                sourceComponent: !session.hasPdf ? null : session.hasAudio ? transportBar : pillOnly
            }
        }
    }

    Component {
        id: transportBar
        PlayerBar {
            objectName: "transportBar"
            readonly property ScorePlaybackModel model: session.playback
            compact: screen.compact
            currentTime: model ? model.currentTime : 0
            duration: model ? model.duration : 0
            isPlaying: model ? model.isPlaying : false
            clickEnabled: model ? model.clickEnabled : false
            errorMessage: model ? model.barErrorMessage : undefined
            accessory: sectionsPill
            onSeek: time => {
                if (model)
                    model.seek(time);
            }
            onToggle: {
                if (model)
                    model.toggle();
            }
            // The player restarts itself when the click changes while playing.
            onClickToggled: enabled => {
                if (model)
                    model.clickEnabled = enabled;
            }
            Component.onDestruction: {
                if (model)
                    model.leave();
            }
        }
    }

    Component {
        id: pillOnly
        PlayerDock {
            compact: screen.compact
            RowLayout {
                anchors.fill: parent
                Item {
                    Layout.fillWidth: true
                }
                Loader {
                    sourceComponent: sectionsPill
                }
            }
        }
    }

    Component {
        id: sectionsPill
        PlayerBarPill {
            id: pill
            objectName: "sectionsPill"
            title: "Sections"
            systemImage: "square.stack.3d.up.fill"
            count: session.sections.count
            isOn: screen.showingSections
            onClicked: screen.showingSections = !screen.showingSections

            Connections {
                target: screen
                function onShowingSectionsChanged() {
                    if (screen.showingSections)
                        dock.open();
                    else
                        dock.close();
                }
            }

            Popup {
                id: dock
                objectName: "sectionsDock"
                y: -implicitHeight - 10
                x: Math.min(0, pill.width - implicitWidth)
                padding: 18
                modal: false
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                onClosed: screen.showingSections = false
                Component.onCompleted: {
                    if (screen.showingSections)
                        open();
                }

                background: Rectangle {
                    radius: 12
                    color: Brand.canvas
                    border.width: 1
                    border.color: Brand.line
                }

                contentItem: SectionsDock {
                    sections: session.sections
                    onTurnTo: page => screen.turnTo(page)
                }
            }
        }
    }
}
