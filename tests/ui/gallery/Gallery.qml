import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Brisola.Ui

Window {
    id: window

    property int page: 0

    visible: true
    color: Brand.appBackground
    title: "Brisola UI kit"

    WorkspaceTools {
        id: editorTools
    }
    WorkspaceTools {
        id: emptyTools
    }

    Component {
        id: titleBar
        TranscriptionTitleBar {
            project: ({
                    "title": "Blue in Green (live at the Village Vanguard, second set)",
                    "coverURL": ""
                })
            close: function () {}
        }
    }
    Component {
        id: chartTools
        Row {
            spacing: 10
            TopBarMenu {
                systemImage: "tuningfork"
                text: "Key: Eb"
                highlighted: true
                BrandMenuItem {
                    text: "Up a semitone"
                }
            }
            TopBarMenu {
                systemImage: "slider.horizontal.3"
                text: "4 per row"
                BrandMenuItem {
                    text: "3 per row"
                }
            }
            TopBarToolButton {
                systemImage: "arrow.down.doc"
                title: "Export PDF"
            }
        }
    }

    Component.onCompleted: editorTools.publish("chartEditor", titleBar, chartTools)

    Flickable {
        anchors.fill: parent
        contentHeight: pages.implicitHeight + 40

        Loader {
            id: pages
            x: 0
            width: window.width
            sourceComponent: window.page === 0 ? pageZero : pageOne
        }
    }

    // Made only in this file, so it may use the ids around it.
    // qmllint disable unqualified
    Component {
        id: pageZero

        ColumnLayout {
            spacing: 18

            WorkspaceTopBar {
                Layout.fillWidth: true
                outputSelection: "Vocal Chart"
                tools: emptyTools
                toggleSidebar: function () {}
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: Brand.line
            }
            WorkspaceTopBar {
                Layout.preferredWidth: window.width
                outputSelection: "Chart"
                tools: editorTools
                compact: window.width < 900 // as the shell does
                toggleSidebar: function () {}
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: Brand.line
            }
            WorkspaceTopBar {
                Layout.preferredWidth: Math.min(700, window.width)
                compact: true
                outputSelection: "Nashville Chart"
                tools: emptyTools
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: Brand.line
            }

            ColumnLayout {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 18

                PageHeader {
                    title: "Library"
                    subtitle: "Every chart you made, in one place."
                }
                SectionHeader {
                    Layout.fillWidth: true
                    title: "Recent"
                    detail: "12 transcriptions"
                }

                RowLayout {
                    spacing: 16
                    PrimaryButton {
                        title: "Import audio"
                        systemImage: "square.and.arrow.down"
                    }
                    SecondaryButton {
                        title: "New project"
                        systemImage: "plus"
                    }
                    PrimaryButton {
                        title: "Disabled"
                        systemImage: "trash"
                        enabled: false
                    }
                    PrimaryButton {
                        title: "A much longer button title"
                        systemImage: "wand.and.stars"
                    }
                    IconButton {
                        systemImage: "doc.on.doc"
                    }
                }
                RowLayout {
                    spacing: 12
                    StatusBadge {
                        title: "In progress"
                        tone: StatusBadge.Tone.Info
                    }
                    StatusBadge {
                        title: "Ready"
                        tone: StatusBadge.Tone.Success
                    }
                    StatusBadge {
                        title: "Draft"
                        tone: StatusBadge.Tone.Neutral
                    }
                    StatusBadge {
                        title: "Needs review"
                        tone: StatusBadge.Tone.Warning
                    }
                    BetaBadge {
                        title: "FREE"
                    }
                    BetaBadge {
                        title: "FREE"
                        compact: true
                    }
                    PlayerBarPill {
                        title: "Sections"
                        systemImage: "square.stack.3d.up.fill"
                        count: 12
                    }
                    PlayerBarPill {
                        title: "Sections"
                        systemImage: "square.stack.3d.up.fill"
                        count: 3
                        isOn: true
                    }
                    PlayerBarPill {
                        title: "Sections"
                        systemImage: "square.stack.3d.up.fill"
                        count: 0
                    }
                }
                RowLayout {
                    spacing: 12
                    BrizText {
                        text: "Sora Bold 22"
                        size: 22
                        weight: Font.Bold
                    }
                    BrizText {
                        text: "Sora Light 22"
                        size: 22
                    }
                    Text {
                        text: "System body"
                        font: SystemStyle.body
                        color: Brand.ink
                    }
                    Text {
                        text: "Headline"
                        font: SystemStyle.headline
                        color: Brand.ink
                    }
                    Text {
                        text: "Title 2"
                        font: SystemStyle.title2
                        color: Brand.ink
                    }
                    Text {
                        text: "caption"
                        font: SystemStyle.caption
                        color: SystemStyle.secondaryLabel
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 220
                color: "#eef2f5"

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    spacing: 0

                    PlayerBar {
                        Layout.fillWidth: true
                        currentTime: 65.9
                        duration: 212
                        isPlaying: true
                        clickEnabled: true
                        accessory: Component {
                            PlayerBarPill {
                                title: "Sections"
                                systemImage: "square.stack.3d.up.fill"
                                count: 5
                            }
                        }
                    }
                    PlayerBar {
                        Layout.fillWidth: true
                        compact: true
                        currentTime: 3
                        duration: 0
                        errorMessage: "Could not open the audio file."
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    Component {
        id: pageOne

        ColumnLayout {
            spacing: 24

            RowLayout {
                Layout.margins: 24
                spacing: 20

                ProjectCard {
                    project: ({
                            "name": "Sunday rehearsal",
                            "transcriptionCount": 12,
                            "coverURL": Resources.url("BRAND/brisola-icon-dark.svg")
                        })
                    isSelected: true
                }
                ProjectCard {
                    project: ({
                            "name": "A very long folder name that cannot fit on one line",
                            "transcriptionCount": 1,
                            "coverURL": ""
                        })
                }
                ProjectCard {
                    compact: true
                    project: ({
                            "name": "Empty",
                            "transcriptionCount": 0
                        })
                }
                ColumnLayout {
                    spacing: 16
                    ProjectCoverUploader {
                    }
                    TranscriptionTitleBar {
                        project: ({
                                "title": "Autumn Leaves",
                                "coverURL": Resources.url("BRAND/brisola-icon-dark.svg")
                            })
                    }
                    RowLayout {
                        spacing: 14
                        BrandLogoView {
                            Layout.preferredWidth: 150
                            Layout.preferredHeight: 40
                        }
                        BrandLogoView {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            compact: true
                        }
                        Rectangle {
                            Layout.preferredWidth: 190
                            Layout.preferredHeight: 56
                            color: Brand.midnight
                            radius: 10
                            BrandLogoView {
                                anchors.fill: parent
                                anchors.margins: 8
                                contrast: BrandLogoView.Contrast.OnDark
                            }
                        }
                        GoogleLogoView {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                        }
                    }
                    RowLayout {
                        spacing: 14
                        SheetKindIcon {
                            kind: "Chart"
                            size: 22
                        }
                        SheetKindIcon {
                            kind: "Vocal Chart"
                            size: 22
                        }
                        SheetKindIcon {
                            kind: "Nashville Chart"
                            size: 22
                        }
                        SheetKindIcon {
                            kind: "Drums"
                            size: 22
                        }
                        InstrumentIcon {
                            name: "Bass"
                            size: 28
                        }
                        InstrumentIcon {
                            name: "Guitar"
                            size: 28
                        }
                        InstrumentIcon {
                            name: "Piano"
                            size: 28
                        }
                        InstrumentIcon {
                            name: "Other"
                            size: 28
                        }
                    }
                }
            }

            GridLayout {
                Layout.leftMargin: 24
                columns: 14
                columnSpacing: 18
                rowSpacing: 12
                Repeater {
                    model: ["sidebar.leading", "questionmark", "chevron.down", "checkmark.circle.fill", "circle", "arrow.left", "music.note", "metronome", "backward.fill", "forward.fill", "play.fill", "pause.fill", "waveform", "waveform.slash", "doc.text", "number", "music.mic", "drum", "folder", "plus", "square.and.arrow.down", "photo.badge.plus", "arrow.uturn.backward", "slider.horizontal.3", "tuningfork", "arrow.down.doc", "doc.badge.arrow.up", "return", "doc.on.doc", "doc.on.clipboard", "music.note.list", "square.stack.3d.up.fill", "exclamationmark.triangle.fill", "mappin.and.ellipse", "trash", "wand.and.stars", "house", "gearshape", "sparkles", "checkmark.seal.fill", "magnifyingglass", "xmark"]
                    SymbolIcon {
                        required property string modelData
                        name: modelData
                        size: 20
                        weight: Font.Light
                        color: Brand.ink
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                ProjectEmptyState {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                TranscriptionEmptyState {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 300

                QtObject {
                    id: draftStore
                    property string draftProjectName: "Tuesday set"
                    property var draftProjectCoverURL
                    function pickProjectCover() {
                    }
                    function createProject() {
                    }
                }
                CreateProjectSheet {
                    id: sheet
                    store: draftStore
                    anchors.centerIn: undefined
                    x: 24
                    y: 0
                    modal: false
                    Component.onCompleted: open()
                }
            }
        }
    }
}
