pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Brisola.Ui

// The quick guide: four steps over the whole window. It only pages through the steps and asks to
// be closed; the root view records the guide as completed. Clicks on the dimmed area do nothing.
Item {
    id: tour

    // The shown step; each new overlay starts at the first.
    property int step: 0
    readonly property var steps: [
        {
            "eyebrow": "START WITH REAL AUDIO",
            "title": "From song to chart, without friction.",
            "detail": "Drop an MP3, WAV or M4A. Brisola prepares the analysis and guides you before generating.",
            "icon": "waveform.badge.plus",
            "accent": Brand.accent,
            "bullets": ["MP3, WAV, M4A or AIF", "Name and destination under your control"]
        },
        {
            "eyebrow": "AI THAT UNDERSTANDS MUSIC",
            "title": "Detect the structure that matters.",
            "detail": "AI organizes chords, sections, key and tempo so you spend less time transcribing.",
            "icon": "sparkles.rectangle.stack",
            "accent": Brand.signal,
            "bullets": ["Harmonic and rhythmic context", "Visible progress during analysis"]
        },
        {
            "eyebrow": "READY FOR REHEARSAL",
            "title": "Edit, organize and play again.",
            "detail": "Every chart stays in your Library. Group them by project and open the practice view whenever you need it.",
            "icon": "music.note.list",
            "accent": Brand.coral,
            "bullets": ["Smart library and projects", "PDF ready to share or print"]
        },
        {
            "eyebrow": "COMPLETELY FREE",
            "title": "Make as many charts as you need.",
            "detail": "Charts, Vocal Charts, Nashville Charts, stems and clean PDFs are all included. No limits, no card and no subscription.",
            "icon": "checkmark.seal",
            "accent": Brand.electricBlue,
            "bullets": ["Unlimited charts", "Every feature included"]
        }
    ]
    readonly property var current: tour.steps[tour.step]
    readonly property bool lastStep: tour.step + 1 === tour.steps.length
    readonly property real visualWidth: tour.width > 780 ? 310 : 250
    // In a narrow card the two buttons drop their minimum label width so both fit beside each other.
    readonly property bool roomyButtons: copy.width >= 380
    // The step's colour, eased between steps.
    property color accent: tour.current.accent

    // Asked by the close button and by "Enter the studio".
    signal closeRequested

    function next() {
        if (tour.lastStep)
            tour.closeRequested();
        else
            tour.step += 1;
    }
    function back() {
        if (tour.step > 0)
            tour.step -= 1;
    }

    // Above everything of the workspace, the first-chart toast (z 110) included: all of it is dimmed.
    z: 120

    Behavior on accent  {
        enabled: AppMotion.enabled
        ColorAnimation {
            duration: AppMotion.page
            easing.type: Easing.Bezier
            easing.bezierCurve: AppMotion.bezierCurve
        }
    }

    Rectangle {
        objectName: "scrim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.62)
        // Takes every click, press and wheel turn so nothing behind reacts and the guide stays.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
    }

    RectangularGlow {
        anchors.fill: card
        anchors.topMargin: 24
        anchors.bottomMargin: -24
        glowRadius: 40
        spread: 0
        cornerRadius: card.radius + glowRadius
        color: Qt.rgba(0, 0, 0, 0.4)
    }

    Rectangle {
        id: card
        objectName: "tourCard"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(880, tour.width - 44))
        height: Math.max(0, Math.min(510, tour.height - 44))
        radius: 30
        color: Brand.soft
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: card.width
                height: card.height
                radius: card.radius
            }
        }

        Item {
            id: visual
            objectName: "tourVisual"
            width: tour.visualWidth
            height: parent.height
            clip: true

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
                        color: Qt.rgba(tour.accent.r, tour.accent.g, tour.accent.b, 0.46)
                    }
                    GradientStop {
                        position: 1
                        color: Brand.deepSurface
                    }
                }
            }

            // The glow: a soft accent circle above the top-trailing part.
            RadialGradient {
                x: (visual.width - 210) / 2 + 70 - 105
                y: (visual.height - 210) / 2 - 110 - 105
                width: 420
                height: 420
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: Qt.rgba(tour.accent.r, tour.accent.g, tour.accent.b, 0.28)
                    }
                    GradientStop {
                        position: 0.3
                        color: Qt.rgba(tour.accent.r, tour.accent.g, tour.accent.b, 0.18)
                    }
                    GradientStop {
                        position: 0.5
                        color: "transparent"
                    }
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 28
                spacing: 22

                BetaBadge {
                    title: "BRISOLA"
                }
                Item {
                    Layout.fillHeight: true
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 240
                    Layout.maximumHeight: Math.max(150, visual.height - 56 - 30 - 7 - 66)
                    radius: 24
                    color: Qt.rgba(0, 0, 0, 0.24)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)

                    Column {
                        anchors.centerIn: parent
                        spacing: 22
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72
                            height: 72
                            radius: 36
                            color: Qt.rgba(1, 1, 1, 0.08)
                            SymbolIcon {
                                objectName: "tourIcon"
                                anchors.centerIn: parent
                                name: tour.current.icon
                                size: 34
                                weight: Font.Light
                                color: tour.accent
                            }
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 56
                            spacing: 4
                            Repeater {
                                model: [18, 34, 24, 48, 30, 56, 38, 22, 44, 28, 52, 36, 20, 42, 26, 50, 32, 18]
                                delegate: Rectangle {
                                    required property int modelData
                                    required property int index
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 4
                                    height: modelData
                                    radius: 2
                                    color: index % 3 === 0 ? tour.accent : Qt.rgba(1, 1, 1, 0.72)
                                }
                            }
                        }
                    }
                }
                Row {
                    objectName: "tourDots"
                    spacing: 7
                    Repeater {
                        model: tour.steps.length
                        delegate: Rectangle {
                            required property int index
                            height: 7
                            width: index === tour.step ? 30 : 7
                            radius: 4
                            color: index === tour.step ? tour.accent : Qt.rgba(1, 1, 1, 0.2)
                            Behavior on width  {
                                enabled: AppMotion.enabled
                                MotionAnimation {
                                    duration: AppMotion.page
                                }
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: copy
            objectName: "tourCopy"
            x: visual.width + 32
            y: 32
            width: card.width - visual.width - 64
            height: card.height - 64
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "tourCounter"
                    textFormat: Text.PlainText
                    text: "QUICK GUIDE \u2014 " + (tour.step + 1) + "/" + tour.steps.length
                    color: tour.accent
                    font: {
                        const f = SystemStyle.system(SystemStyle.caption2.pointSize, Font.Bold);
                        f.letterSpacing = 1.35;
                        return f;
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                PlainButton {
                    objectName: "tourClose"
                    Accessible.name: "Close tutorial"
                    implicitWidth: 32
                    implicitHeight: 32
                    onClicked: tour.closeRequested()
                    background: Rectangle {
                        radius: 16
                        color: Brand.soft
                    }
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: SystemStyle.caption.pointSize
                            weight: Font.Bold
                            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.62)
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 20
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 13
                Text {
                    objectName: "tourEyebrow"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: tour.current.eyebrow
                    font: SystemStyle.system(SystemStyle.caption.pointSize, Font.Bold)
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.48)
                    wrapMode: Text.WordWrap
                }
                BrizText {
                    objectName: "tourTitle"
                    Layout.fillWidth: true
                    text: tour.current.title
                    size: 36
                    weight: Font.Bold
                    color: Brand.ink
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "tourDetail"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: tour.current.detail
                    font: SystemStyle.title3
                    color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.65)
                    wrapMode: Text.WordWrap
                }
            }

            Column {
                Layout.topMargin: 22
                spacing: 10
                Repeater {
                    model: tour.current.bullets
                    delegate: Row {
                        id: bullet
                        required property string modelData
                        spacing: 10
                        Rectangle {
                            width: 22
                            height: 22
                            radius: 11
                            color: Brand.signal
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "checkmark"
                                size: SystemStyle.caption.pointSize
                                weight: Font.Bold
                                color: Brand.ink
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: bullet.modelData
                            font: SystemStyle.system(SystemStyle.callout.pointSize, Font.Bold)
                            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.74)
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 20
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                SecondaryButton {
                    objectName: "tourBack"
                    visible: tour.step >= 1
                    title: "Back"
                    systemImage: "arrow.left"
                    minimumLabelWidth: tour.roomyButtons ? 132 : 0
                    onClicked: tour.back()
                }
                Item {
                    Layout.fillWidth: true
                }
                PrimaryButton {
                    objectName: "tourNext"
                    title: tour.lastStep ? "Enter the studio" : "Next"
                    systemImage: tour.lastStep ? "waveform" : "arrow.right"
                    minimumLabelWidth: tour.roomyButtons ? 132 : 0
                    onClicked: tour.next()
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.16)
        }
    }
}
