import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Account

// The three steps a newly signed-in user passes before the workspace: name and main instrument,
// the workflow, and the free plan. The answers stay here until "Enter Brisola" hands them to the
// store once; the root view then shows the workspace. Wide windows get the step's looping clip
// beside the panel; narrower ones one scrolling column.
Item {
    id: wizard

    required property AuthStore auth
    property int step: 0
    property string name: ""
    property string instrument: "Bass"
    readonly property var instruments: ["Bass", "Guitar", "Piano", "Drums", "Voice", "Other"]

    readonly property bool twoColumn: OnboardingLayout.isTwoColumn(width)
    readonly property bool compact: !twoColumn && OnboardingLayout.isCompact(width)
    readonly property bool canContinue: OnboardingLayout.canContinue(name)
    readonly property var steps: [
        {
            "eyebrow": "LET'S TUNE YOUR SPACE",
            "title": "First, let's talk about your music.",
            "subtitle": "We personalize your studio without slowing you down.",
            "video": "profile-piano",
            "accent": Brand.accent
        },
        {
            "eyebrow": "ONE FLOW, THREE MOVES",
            "title": "From audio to rehearsal.",
            "subtitle": "Brisola turns a technical process into a direct experience.",
            "video": "social-guitar",
            "accent": Brand.coral
        },
        {
            "eyebrow": "COMPLETELY FREE",
            "title": "Your first chart starts here.",
            "subtitle": "Join Brisola completely free and turn more songs into charts.",
            "video": "plans-drums",
            "accent": Brand.signal
        }
    ]
    readonly property var current: steps[step]
    // The step the headline and content show; it follows `step` through a fade.
    property int shownStep: 0
    readonly property var shown: steps[shownStep]

    function move(to) {
        step = to;
    }

    function showStep() {
        shownStep = step;
    }

    // The store's answers, read each time the wizard comes on screen.
    function readStore() {
        name = auth.profileName;
        instrument = auth.profileInstrument;
    }

    Component.onCompleted: readStore()
    onVisibleChanged: {
        if (visible)
            readStore();
    }
    onStepChanged: {
        if (!AppMotion.enabled) {
            showStep();
            return;
        }
        stepFade.restart();
    }

    SequentialAnimation {
        id: stepFade
        MotionAnimation {
            target: stepBody
            property: "opacity"
            to: 0
            duration: AppMotion.page / 2
        }
        // Read when the fade reaches it: an action's value is fixed when the animation restarts,
        // which is before `step` has reached every binding.
        ScriptAction {
            script: wizard.showStep()
        }
        MotionAnimation {
            target: stepBody
            property: "opacity"
            to: 1
            duration: AppMotion.page / 2
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Brand.midnight
    }

    Flickable {
        id: scroller
        objectName: "stepScroller"
        width: wizard.twoColumn ? Math.floor(wizard.width / 2) : wizard.width
        height: wizard.height
        contentWidth: width
        contentHeight: panel.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Rectangle {
            id: panel
            objectName: "stepPanel"

            readonly property real sideMargin: wizard.compact ? 24 : 54
            readonly property real endMargin: wizard.compact ? 28 : 42

            width: scroller.width
            height: Math.max(wizard.height, panelColumn.implicitHeight + 2 * endMargin)
            color: Brand.soft

            ColumnLayout {
                id: panelColumn
                x: panel.sideMargin
                y: panel.endMargin
                width: panel.width - 2 * panel.sideMargin
                height: panel.height - 2 * panel.endMargin
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    BrandLogoView {
                        Layout.preferredWidth: 152
                        Layout.preferredHeight: 40
                        contrast: BrandLogoView.Contrast.OnLight
                    }
                    BetaBadge {
                        title: "BRISOLA"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "stepCounter"
                        text: (wizard.step + 1) + " / 3"
                        textFormat: Text.PlainText
                        font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
                        color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.42)
                    }
                }

                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: wizard.compact ? 26 : 38
                }

                ColumnLayout {
                    id: stepBody
                    objectName: "stepBody"
                    Layout.fillWidth: true
                    // The outgoing step's buttons take no click while it fades.
                    enabled: !stepFade.running
                    spacing: wizard.compact ? 18 : 24

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 11
                        Text {
                            objectName: "eyebrow"
                            Layout.fillWidth: true
                            text: wizard.shown.eyebrow
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: {
                                const f = SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold);
                                f.letterSpacing = 1.45;
                                return f;
                            }
                            color: wizard.shown.accent
                        }
                        BrizText {
                            objectName: "title"
                            Layout.fillWidth: true
                            text: wizard.shown.title
                            size: wizard.compact ? 36 : 43
                            weight: Font.Bold
                            color: Brand.ink
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "subtitle"
                            Layout.fillWidth: true
                            text: wizard.shown.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: wizard.compact ? SystemStyle.body : SystemStyle.title3
                            color: SystemStyle.secondaryLabel
                        }
                    }

                    // Step 0: the name and the main instrument.
                    ColumnLayout {
                        objectName: "profileStep"
                        visible: wizard.shownStep === 0
                        Layout.fillWidth: true
                        spacing: 16

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                text: "Your name"
                                textFormat: Text.PlainText
                                font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
                                color: Brand.ink
                            }
                            TextField {
                                id: nameField
                                objectName: "nameField"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 52
                                leftPadding: 16
                                rightPadding: 16
                                text: wizard.name
                                placeholderText: "What should we call you?"
                                placeholderTextColor: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.35)
                                font: SystemStyle.system(SystemStyle.title3.pixelSize, Font.Light)
                                color: Brand.ink
                                selectionColor: Brand.accent
                                selectedTextColor: Brand.ink
                                // qmllint disable unqualified
                                cursorDelegate: Rectangle {
                                    width: 2
                                    color: Brand.accent
                                    visible: nameField.cursorVisible
                                }
                                // qmllint enable unqualified
                                background: Rectangle {
                                    radius: 14
                                    color: Brand.soft
                                    border.width: 1
                                    border.color: Brand.line
                                }
                                onTextEdited: wizard.name = text
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                text: "Main instrument"
                                textFormat: Text.PlainText
                                font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
                                color: Brand.ink
                            }
                            Grid {
                                id: tileGrid
                                objectName: "instrumentGrid"
                                readonly property int cells: Math.max(1, Math.floor((width + 10) / (135 + 10)))
                                readonly property real cellWidth: (width - (cells - 1) * 10) / cells
                                Layout.fillWidth: true
                                columns: cells
                                columnSpacing: 10
                                rowSpacing: 10

                                // The tiles belong to this view alone and use its ids.
                                // qmllint disable unqualified
                                Repeater {
                                    model: wizard.instruments
                                    delegate: PlainButton {
                                        id: tile
                                        required property string modelData
                                        readonly property bool selected: modelData === wizard.instrument
                                        objectName: "tile_" + modelData
                                        width: tileGrid.cellWidth
                                        implicitHeight: 43
                                        Accessible.name: modelData
                                        onClicked: wizard.instrument = modelData
                                        transform: Translate {
                                            y: tileLift.offset
                                        }
                                        MotionHover {
                                            id: tileLift
                                        }
                                        background: Rectangle {
                                            radius: 12
                                            color: tile.selected ? Brand.signal : Brand.soft
                                            border.width: 1
                                            border.color: tile.selected ? Brand.signal : Brand.line
                                        }
                                        contentItem: RowLayout {
                                            spacing: 8
                                            InstrumentIcon {
                                                Layout.leftMargin: 12
                                                name: tile.modelData
                                                size: 16
                                                // The art is drawn in the accent colour: in ink on the accent fill.
                                                layer.enabled: tile.selected && GraphicsInfo.api !== GraphicsInfo.Software
                                                layer.effect: ColorOverlay {
                                                    color: Brand.ink
                                                }
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                text: tile.modelData
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
                                                color: Brand.ink
                                            }
                                            SymbolIcon {
                                                objectName: "check"
                                                Layout.rightMargin: 12
                                                visible: tile.selected
                                                name: "checkmark.circle.fill"
                                                size: SystemStyle.callout.pixelSize
                                                color: Brand.ink
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        // qmllint enable unqualified
                        PrimaryButton {
                            objectName: "continueButton"
                            title: "Continue"
                            systemImage: "arrow.right"
                            enabled: wizard.canContinue
                            onClicked: wizard.move(1)
                        }
                    }

                    // Step 1: the three moves.
                    ColumnLayout {
                        objectName: "workflowStep"
                        visible: wizard.shownStep === 1
                        Layout.fillWidth: true
                        spacing: 12

                        OnboardingFlowRow {
                            Layout.fillWidth: true
                            number: "01"
                            icon: "waveform.badge.plus"
                            title: "Load a song"
                            detail: "MP3, WAV, M4A or an authorized link."
                            accent: Brand.accent
                        }
                        OnboardingFlowRow {
                            Layout.fillWidth: true
                            number: "02"
                            icon: "sparkles.rectangle.stack"
                            title: "AI builds the map"
                            detail: "Chords, sections, key and tempo."
                            accent: Brand.signal
                        }
                        OnboardingFlowRow {
                            Layout.fillWidth: true
                            number: "03"
                            icon: "music.note.list"
                            title: "Rehearse with clarity"
                            detail: "Edit, save and export your chart."
                            accent: Brand.coral
                        }
                        PrimaryButton {
                            objectName: "gotItButton"
                            Layout.topMargin: 4
                            title: "Got it"
                            systemImage: "arrow.right"
                            onClicked: wizard.move(2)
                        }
                    }

                    // Step 2: the free plan and the way in.
                    ColumnLayout {
                        objectName: "betaStep"
                        visible: wizard.shownStep === 2
                        Layout.fillWidth: true
                        spacing: 16

                        Item {
                            id: freeCard
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(220, freeCopy.implicitHeight + 44)

                            Rectangle {
                                id: freeCardShape
                                anchors.fill: parent
                                radius: 22
                                visible: false
                            }
                            Item {
                                id: freeCardLayers
                                anchors.fill: parent
                                visible: false
                                LinearGradient {
                                    anchors.fill: parent
                                    start: Qt.point(0, 0)
                                    end: Qt.point(width, height)
                                    gradient: Gradient {
                                        GradientStop {
                                            position: 0
                                            color: Brand.midnight
                                        }
                                        GradientStop {
                                            position: 0.5
                                            color: Brand.deepSurface
                                        }
                                        GradientStop {
                                            position: 1
                                            color: Qt.rgba(Brand.electricBlue.r, Brand.electricBlue.g, Brand.electricBlue.b, 0.78)
                                        }
                                    }
                                }
                                RadialGradient {
                                    x: parent.width - 85 - 123
                                    y: -123 + 85
                                    width: 246
                                    height: 246
                                    gradient: Gradient {
                                        GradientStop {
                                            position: 0
                                            color: Qt.rgba(Brand.signal.r, Brand.signal.g, Brand.signal.b, 0.2)
                                        }
                                        GradientStop {
                                            position: 0.35
                                            color: Qt.rgba(Brand.signal.r, Brand.signal.g, Brand.signal.b, 0.16)
                                        }
                                        GradientStop {
                                            position: 0.5
                                            color: "transparent"
                                        }
                                    }
                                }
                            }
                            OpacityMask {
                                anchors.fill: parent
                                source: freeCardLayers
                                maskSource: freeCardShape
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 22
                                color: "transparent"
                                border.width: 1
                                border.color: Qt.rgba(1, 1, 1, 0.08)
                            }
                            ColumnLayout {
                                id: freeCopy
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: 22
                                spacing: 13
                                BetaBadge {
                                    title: "FREE"
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: "Completely free."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: SystemStyle.system(SystemStyle.title2.pixelSize, Font.Bold)
                                    color: "white"
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: "Create unlimited Charts, Vocal Charts and Nashville Charts with every feature included. No card, no subscription."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: SystemStyle.callout
                                    color: Qt.rgba(1, 1, 1, 0.66)
                                }
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 16
                                    Repeater {
                                        model: [
                                            {
                                                "icon": "waveform.badge.plus",
                                                "text": "Unlimited charts"
                                            },
                                            {
                                                "icon": "play.rectangle",
                                                "text": "Tutorial included"
                                            }
                                        ]
                                        delegate: Row {
                                            id: perk
                                            required property var modelData
                                            spacing: 6
                                            SymbolIcon {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: perk.modelData.icon
                                                size: SystemStyle.caption.pixelSize
                                                weight: Font.Bold
                                                color: Qt.rgba(1, 1, 1, 0.78)
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: perk.modelData.text
                                                textFormat: Text.PlainText
                                                font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
                                                color: Qt.rgba(1, 1, 1, 0.78)
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            SymbolIcon {
                                name: "checkmark.shield.fill"
                                size: SystemStyle.caption.pixelSize + 2
                                color: Brand.accent
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "Your Google account will keep your session securely available."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: SystemStyle.system(SystemStyle.caption.pixelSize, Font.Bold)
                                color: SystemStyle.secondaryLabel
                            }
                        }

                        PrimaryButton {
                            objectName: "enterButton"
                            title: "Enter Brisola"
                            systemImage: "waveform"
                            onClicked: wizard.auth.completeOnboarding(wizard.name, wizard.instrument)
                        }
                    }
                }

                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: 28
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    // qmllint disable unqualified
                    Repeater {
                        model: 3
                        delegate: Rectangle {
                            id: dot
                            required property int index
                            readonly property bool current: index === wizard.step
                            objectName: "dot" + index
                            Layout.preferredWidth: current ? 32 : 8
                            Layout.preferredHeight: 8
                            radius: 4
                            color: current ? Brand.ink : Brand.line
                            Behavior on Layout.preferredWidth {
                                enabled: AppMotion.enabled
                                MotionAnimation {
                                    duration: AppMotion.quick
                                }
                            }
                            Behavior on color {
                                enabled: AppMotion.enabled
                                ColorAnimation {
                                    duration: AppMotion.quick
                                    easing.type: Easing.Bezier
                                    easing.bezierCurve: AppMotion.bezierCurve
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30
                    }
                    PlainButton {
                        objectName: "backButton"
                        visible: wizard.step > 0
                        Accessible.name: "Back"
                        onClicked: wizard.move(wizard.step - 1)
                        contentItem: Text {
                            text: "Back"
                            textFormat: Text.PlainText
                            font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
                            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.58)
                        }
                    }
                }
            }
        }
    }

    // The right column: one panel per clip; a step change lets the old one go and makes a new one.
    // qmllint disable unqualified
    Loader {
        id: videoColumn
        objectName: "videoColumn"
        active: wizard.twoColumn
        x: scroller.width
        width: wizard.width - scroller.width
        height: wizard.height
        sourceComponent: Item {
            id: videoArea

            property OnboardingVideoPanel panel: null

            function showStep() {
                const wanted = wizard.current;
                if (panel && panel.video === wanted.video)
                    return;
                if (panel)
                    panel.leave();
                panel = videoPanel.createObject(videoArea, {
                    "video": wanted.video,
                    "accent": wanted.accent
                });
            }

            Component.onCompleted: showStep()

            Connections {
                target: wizard
                function onStepChanged() {
                    videoArea.showStep();
                }
            }
        }
    }

    Component {
        id: videoPanel
        OnboardingVideoPanel {
            objectName: "videoPanel"
            width: videoColumn.width
            height: videoColumn.height
        }
    }
    // qmllint enable unqualified
}
