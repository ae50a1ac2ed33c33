import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui
import Brisola.Render.Web
import Brisola.Editor

// The ids of this file are used inside its inline components and delegates, which this Qt's
// linter cannot follow, nor the C++ types and maps they hand over.
// qmllint disable unqualified type property

// The chart editor: the chart page over the practice player bar with its sections dock, and the
// editor's title and tools in the workspace top bar while it is shown.
SpacePlayPause {
    id: screen

    // The transcription's id (its folder path).
    required property string projectID
    required property var store
    required property WorkspaceTools tools
    required property var audioOutputFactory
    // Back to the library; null when the workspace gives none.
    property var close: null

    signal showStems

    readonly property ChartEditorViewModel model: session.model
    readonly property var player: model ? model.player : null
    readonly property var project: session.project
    readonly property bool hasDocument: model !== null && model.hasDocument
    readonly property bool hasAudio: project.hasAudio === true
    readonly property bool compact: ChartEditorRules.isCompact(width)
    property string newSection: "Intro"
    property bool showingSections: false
    property bool confirmingAnalysis: false
    // The editing model's error, else a failed save, else the player's own; undefined for none.
    readonly property var barError: {
        if (!model)
            return undefined;
        if (model.errorMessage !== "")
            return model.errorMessage;
        if (model.saveErrorMessage !== "")
            return model.saveErrorMessage;
        if (player && player.errorMessage)
            return player.errorMessage;
        return undefined;
    }

    function togglePlayback() {
        if (!player)
            return;
        if (player.isPlaying)
            player.pause();
        else
            player.play();
    }

    // Where the user was going when the chart could not be saved; null while nothing waits.
    property var pendingRoute: null
    // What the alert about a failed save says, taken when it opens.
    property string saveFailureText: ""

    // Leaves only once the chart is on disk; otherwise an alert says why and what to do, and the
    // edit stays in memory until the save works or the user leaves without it.
    function leave(route) {
        if (model && !model.close()) {
            pendingRoute = route;
            saveFailureText = model.saveFailureAdvice + "\n\nYour last changes stay in the editor until they are saved. Leaving without saving loses them.";
            saveFailedDialog.open();
            return false;
        }
        go(route);
        return true;
    }

    function go(route) {
        pendingRoute = null;
        if (player)
            player.pause();
        tools.clear("chartEditor");
        route();
    }

    function leaveWithoutSaving(route) {
        if (model)
            model.closeWithoutSaving();
        if (route)
            go(route);
    }

    function goBack() {
        leave(() => {
                if (typeof screen.close === "function")
                    screen.close();
            });
    }

    function separateTracks() {
        if (player)
            player.pause();
        leave(() => screen.showStems());
    }

    function addSection() {
        const submitted = newSection;
        model.addSection(submitted);
        newSection = ChartEditorRules.nextTitle(submitted);
    }

    function startAnalysis() {
        if (model.sections.length === 0)
            model.analyzeSections();
        else
            confirmingAnalysis = true;
    }

    // Ctrl+Z from the keyboard, by the shortcut or from the chart page.
    function undoFromKeyboard() {
        if (undoShortcut.enabled && model.canUndo)
            model.undo();
    }

    onToggle: togglePlayback()

    Component.onCompleted: forceActiveFocus()
    // The chart is read off the main thread; the tools act on the model it comes with.
    onModelChanged: {
        if (model)
            tools.publishLater("chartEditor", titleView, toolbarView);
    }
    Component.onDestruction: {
        session.leave();
        tools.clearLater("chartEditor", toolbarView);
    }

    // Ctrl+Z undoes as the toolbar's Undo does. A focused field that keeps the key for its own undo
    // (a section title, a chord being typed on the chart page) claims it first, so this never fires
    // there; nor while one of the editor's questions is open. Right after a chord is left, the chart
    // page may still hold the key: it then sends it on after that chord's edit (onUndo below).
    Shortcut {
        id: undoShortcut
        objectName: "undoShortcut"
        sequence: "Ctrl+Z"
        enabled: screen.visible && screen.model !== null && !saveFailedDialog.visible && !confirmation.visible
        onActivated: screen.undoFromKeyboard()
    }

    ChartEditorSession {
        id: session
        projectID: screen.projectID
        store: screen.store
        audioOutputFactory: screen.audioOutputFactory
    }

    Component {
        id: titleView

        TranscriptionTitleBar {
            project: screen.project
            close: typeof screen.close === "function" ? screen.goBack : null
        }
    }

    Component {
        id: toolbarView

        ChartTopBarTools {
            model: screen.model
            project: screen.project
            separateTracks: screen.separateTracks
            compact: screen.compact
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Brand.appBackground
    }

    EmptyStateView {
        objectName: "notEditable"
        anchors.fill: parent
        anchors.margins: 24
        visible: screen.model !== null && !screen.hasDocument
        title: "Chart not editable"
        systemImage: "music.note.list"
        detail: screen.model && screen.model.errorMessage !== "" ? screen.model.errorMessage : "We couldn't find MusicXML, chords or tempo data to create the editor."
    }

    ColumnLayout {
        id: editorArea
        objectName: "editorArea"
        anchors.fill: parent
        visible: screen.hasDocument
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                id: canvas
                objectName: "canvas"
                anchors.fill: parent
                anchors.margins: screen.compact ? 12 : 24
                radius: 10
                color: Brand.soft

                // Made after the screen's first frame, so opening a long chart does not also start
                // the web engine and its page in the same turn of the main thread.
                Loader {
                    id: pageLoader
                    anchors.fill: parent
                    asynchronous: true
                    active: screen.hasDocument
                    sourceComponent: ChartWebView {
                        objectName: "chartWebView"
                        layout: screen.model.layout
                        structure: screen.model.structureSignature
                        paneWidth: editorArea.width
                        litMeasure: screen.model.activeMeasureID
                        litBeat: screen.model.activeBeatIndex
                        sections: screen.model.sectionTitles
                        scrollTarget: screen.model.scrollTarget

                        onScrollTargetHandled: screen.model.scrollTarget = ""
                        onEdit: edit => screen.model.apply(edit)
                        onSeek: (measure, beat) => screen.model.selectBeat(measure, beat)
                        onToggleBreak: measure => screen.model.toggleBreak(measure)
                        onRevert: (measure, kind) => {
                            if (kind === "break")
                                screen.model.revert(measure, kind);
                        }
                        onCopyMeasure: screen.model.copy()
                        onPasteMeasure: screen.model.pasteMeasure()
                        onUndo: screen.undoFromKeyboard()
                    }
                }
            }
        }

        PlayerBar {
            id: playerBar
            objectName: "playerBar"
            Layout.fillWidth: true
            compact: screen.compact
            currentTime: screen.player ? screen.player.currentTime : 0
            duration: screen.player ? screen.player.duration : 0
            isPlaying: screen.player ? screen.player.isPlaying : false
            clickEnabled: screen.player ? screen.player.clickEnabled : false
            errorMessage: screen.barError
            accessory: screen.model ? sectionsPill : null

            onSeek: time => {
                if (screen.player)
                    screen.player.seek(time);
            }
            onToggle: screen.togglePlayback()
            onClickToggled: enabled => {
                if (screen.player)
                    screen.player.clickEnabled = enabled;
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
            count: screen.model ? screen.model.sections.length : 0
            isOn: screen.showingSections
            onClicked: screen.showingSections = !screen.showingSections

            Popup {
                id: dockPopup
                objectName: "sectionsDock"
                // Above the pill, its right edge on the pill's: the bar sits at the window's foot.
                x: pill.width - width
                y: -height - 10
                width: 280
                padding: 18
                visible: screen.showingSections
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                onClosed: screen.showingSections = false

                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.width: 1
                    border.color: Brand.line
                }

                contentItem: ChartSectionsDock {
                    model: screen.model
                    hasAudio: screen.hasAudio
                    newSection: screen.newSection
                    onNewSectionEdited: text => screen.newSection = text
                    onAddSection: screen.addSection()
                    onAnalyze: screen.startAnalysis()
                }
            }
        }
    }

    Dialog {
        id: saveFailedDialog
        objectName: "saveFailedDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(460, screen.width - 48)
        title: "The chart could not be saved"
        closePolicy: Popup.CloseOnEscape
        padding: 20

        background: Rectangle {
            radius: 12
            color: "white"
            border.width: 1
            border.color: Brand.line
        }
        header: Text {
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: saveFailedDialog.title
            textFormat: Text.PlainText
            font: SystemStyle.system(14, Font.Bold)
            color: Brand.ink
            wrapMode: Text.WordWrap
        }
        contentItem: Text {
            objectName: "saveFailedAdvice"
            text: screen.saveFailureText
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
            wrapMode: Text.Wrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 20
            bottomPadding: 20
            spacing: 10

            BrizButton {
                objectName: "tryAgainButton"
                text: "Try Again"
                onClicked: {
                    const route = screen.pendingRoute;
                    saveFailedDialog.close();
                    if (route)
                        screen.leave(route);
                }
            }
            BrizButton {
                objectName: "stayButton"
                text: "Stay"
                filled: false
                onClicked: saveFailedDialog.close()
            }
            BrizButton {
                objectName: "leaveWithoutSavingButton"
                text: "Leave Without Saving"
                filled: false
                onClicked: {
                    const route = screen.pendingRoute;
                    saveFailedDialog.close();
                    screen.leaveWithoutSaving(route);
                }
            }
        }
    }

    Dialog {
        id: confirmation
        objectName: "analysisConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(360, screen.width - 48)
        visible: screen.confirmingAnalysis
        title: "Replace the sections in this chart?"
        closePolicy: Popup.CloseOnEscape
        onClosed: screen.confirmingAnalysis = false
        padding: 20

        background: Rectangle {
            radius: 12
            color: "white"
            border.width: 1
            border.color: Brand.line
        }
        header: Text {
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            text: confirmation.title
            textFormat: Text.PlainText
            font: SystemStyle.system(14, Font.Bold)
            color: Brand.ink
            wrapMode: Text.WordWrap
        }
        contentItem: Text {
            text: "The ones you marked by hand are written over."
            textFormat: Text.PlainText
            font: SystemStyle.body
            color: SystemStyle.secondaryLabel
            wrapMode: Text.WordWrap
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 20
            bottomPadding: 20
            spacing: 10

            BrizButton {
                objectName: "replaceButton"
                text: "Analyze and replace"
                onClicked: {
                    screen.confirmingAnalysis = false;
                    screen.model.analyzeSections();
                }
            }
            BrizButton {
                objectName: "cancelButton"
                text: "Cancel"
                filled: false
                onClicked: screen.confirmingAnalysis = false
            }
        }
    }
}
