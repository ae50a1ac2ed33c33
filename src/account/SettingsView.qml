import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Brisola.Ui
import Brisola.Account

// The settings page: the profile card (photo or initials, name, e-mail, instrument, status and
// "Sign out"), the main-instrument grid and the free-access card. Everything it shows comes from
// the store; its only actions are choosing an instrument and signing out (at once; the root view
// takes the user back to the gate).
Flickable {
    id: page

    required property AuthStore auth
    required property var instruments

    readonly property var email: auth.user ? auth.user.email : null
    readonly property var photoURL: auth.user ? auth.user.photoURL : null
    readonly property string initials: ProfileText.initials(auth.displayName)
    readonly property real cardsWidth: width - 64
    readonly property bool wide: SettingsLayout.isWide(cardsWidth)

    // The chrome shared by the profile and instrument cards.
    component Panel: Item {
        id: chrome
        default property alias content: inner.data
        property alias spacing: inner.spacing

        implicitHeight: inner.implicitHeight + 44

        DropShadow {
            anchors.fill: chromeShape
            source: chromeShape
            radius: 20
            samples: 41
            verticalOffset: 10
            color: Qt.rgba(Brand.ink.r, Brand.ink.g, Brand.ink.b, 0.05)
            transparentBorder: true
        }
        Rectangle {
            id: chromeShape
            anchors.fill: parent
            radius: 24
            color: Brand.soft
            border.width: 1
            border.color: Brand.line
        }
        ColumnLayout {
            id: inner
            x: 22
            y: 22
            width: chrome.width - 44
        }
    }

    // One fact of the profile: the value over its label, sharing the row's width equally.
    component Metric: ColumnLayout {
        id: metric
        property string value
        property string label
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Text {
            objectName: "metricValue"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: metric.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(SystemStyle.title3.pixelSize * 0.75)
            font: SystemStyle.system(SystemStyle.title3.pixelSize, Font.Bold)
            color: Brand.ink
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: metric.label
            textFormat: Text.PlainText
            font: SystemStyle.caption
            color: SystemStyle.secondaryLabel
        }
    }

    // A blurred disc: full colour in the middle, fading out over the blur radius.
    component Glow: RadialGradient {
        id: glow
        property color tint
        property real diameter
        property real blur
        width: glow.diameter + 2 * glow.blur
        height: width
        gradient: Gradient {
            GradientStop {
                position: 0
                color: glow.tint
            }
            GradientStop {
                position: 0.5 * (glow.diameter - glow.blur) / (glow.diameter + 2 * glow.blur)
                color: glow.tint
            }
            GradientStop {
                position: 0.5
                color: "transparent"
            }
        }
    }

    contentWidth: width
    contentHeight: pageColumn.implicitHeight + 64
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: page.contentHeight > page.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    Column {
        id: pageColumn
        x: 32
        y: 32
        width: page.cardsWidth
        spacing: 24

        PageHeader {
            width: parent.width
            title: "Settings"
            subtitle: "Customize your account and music workspace."
        }

        Item {
            id: cards
            objectName: "cards"
            readonly property real columnX: page.wide ? 420 + 22 : 0
            readonly property real columnWidth: page.wide ? width - columnX : width
            width: parent.width
            height: page.wide ? Math.max(profileCard.height, planCard.y + planCard.height) : planCard.y + planCard.height

            Panel {
                id: profileCard
                objectName: "profileCard"
                width: page.wide ? 420 : cards.width
                height: implicitHeight
                spacing: 20

                Item {
                    objectName: "hero"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 190
                    Layout.bottomMargin: 26

                    Item {
                        id: bannerLayers
                        anchors.fill: parent
                        visible: false
                        LinearGradient {
                            anchors.fill: parent
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            gradient: Gradient {
                                GradientStop {
                                    position: 0
                                    color: Brand.accent
                                }
                                GradientStop {
                                    position: 0.5
                                    color: Qt.rgba(0.11, 0.62, 0.72, 1)
                                }
                                GradientStop {
                                    position: 1
                                    color: Brand.ink
                                }
                            }
                        }
                        Glow {
                            tint: Qt.rgba(1, 1, 1, 0.34)
                            diameter: Math.min(bannerLayers.width, bannerLayers.height)
                            blur: 38
                            x: (bannerLayers.width - width) / 2 + 118
                            y: (bannerLayers.height - height) / 2 - 62
                        }
                        Glow {
                            tint: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.52)
                            diameter: Math.min(bannerLayers.width, bannerLayers.height)
                            blur: 42
                            x: (bannerLayers.width - width) / 2 - 120
                            y: (bannerLayers.height - height) / 2 + 54
                        }
                    }
                    Rectangle {
                        id: bannerShape
                        anchors.fill: parent
                        radius: 24
                        visible: false
                    }
                    OpacityMask {
                        anchors.fill: parent
                        source: bannerLayers
                        maskSource: bannerShape
                    }
                    // The badge's tint alone is lost on the bright banner: it sits on white.
                    Rectangle {
                        anchors.fill: freeBadge
                        radius: freeBadge.radius
                        color: Qt.rgba(1, 1, 1, 0.92)
                    }
                    StatusBadge {
                        id: freeBadge
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 18
                        title: "Completely free"
                        tone: StatusBadge.Tone.Success
                    }
                    ProfileAvatar {
                        objectName: "avatar"
                        x: 24
                        y: parent.height - height + 32
                        width: 96
                        height: 96
                        photoURL: page.photoURL
                        initials: page.initials
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            objectName: "displayName"
                            Layout.fillWidth: true
                            text: page.auth.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: SystemStyle.system(SystemStyle.title2.pixelSize, Font.Bold)
                            color: Brand.ink
                        }
                        Text {
                            objectName: "email"
                            Layout.fillWidth: true
                            text: page.email !== null && page.email !== undefined ? String(page.email) : "No email"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: SystemStyle.callout
                            color: SystemStyle.secondaryLabel
                        }
                    }
                    Rectangle {
                        objectName: "instrumentDisc"
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 50
                        radius: 25
                        color: Brand.accent
                        InstrumentIcon {
                            objectName: "discIcon"
                            anchors.centerIn: parent
                            name: page.auth.profileInstrument
                            size: 22
                            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                            layer.effect: ColorOverlay {
                                color: Brand.ink
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Brand.line
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    Metric {
                        objectName: "instrumentMetric"
                        value: "I play: " + page.auth.profileInstrument
                        label: "Instrument"
                    }
                    Metric {
                        value: "FREE"
                        label: "Access"
                    }
                    Metric {
                        value: "Active"
                        label: "Library"
                    }
                }

                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    visible: page.auth.status !== ""
                    text: page.auth.status
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SystemStyle.callout
                    color: SystemStyle.secondaryLabel
                }

                SecondaryButton {
                    objectName: "signOutButton"
                    title: "Sign out"
                    systemImage: "rectangle.portrait.and.arrow.right"
                    onClicked: page.auth.signOut()
                }
            }

            Panel {
                id: preferenceCard
                objectName: "preferenceCard"
                x: cards.columnX
                y: page.wide ? 0 : profileCard.height + 18
                width: cards.columnWidth
                height: implicitHeight
                spacing: 18

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: "Music profile"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SystemStyle.system(SystemStyle.title2.pixelSize, Font.Bold)
                        color: Brand.ink
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Choose the main instrument you use with Brisola."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SystemStyle.callout
                        color: SystemStyle.secondaryLabel
                    }
                }

                Grid {
                    id: tileGrid
                    objectName: "instrumentGrid"
                    readonly property int cells: Math.max(1, Math.floor((width + 12) / (135 + 12)))
                    readonly property real cellWidth: (width - (cells - 1) * 12) / cells
                    Layout.fillWidth: true
                    columns: cells
                    columnSpacing: 12
                    rowSpacing: 12

                    // The tiles belong to this page alone and use its ids.
                    // qmllint disable unqualified
                    Repeater {
                        model: page.instruments
                        delegate: PlainButton {
                            id: tile
                            required property string modelData
                            readonly property bool selected: modelData === page.auth.profileInstrument
                            readonly property alias lift: tileLift
                            objectName: "tile_" + modelData
                            width: tileGrid.cellWidth
                            implicitHeight: 44
                            Accessible.name: modelData
                            onClicked: page.auth.updateProfileInstrument(modelData)
                            transform: Translate {
                                y: tileLift.offset
                            }
                            MotionHover {
                                id: tileLift
                                enabled: !tile.selected
                            }
                            background: Rectangle {
                                radius: 10
                                color: tile.selected ? Brand.accent : "white"
                                border.width: 1.5
                                border.color: tile.selected ? Brand.accent : Brand.line
                            }
                            contentItem: Item {
                                implicitHeight: 44
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    InstrumentIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: tile.modelData
                                        size: 17
                                        // The art is drawn in the accent colour: in ink on the accent fill.
                                        layer.enabled: tile.selected && GraphicsInfo.api !== GraphicsInfo.Software
                                        layer.effect: ColorOverlay {
                                            color: Brand.ink
                                        }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: tile.modelData
                                        textFormat: Text.PlainText
                                        font: SystemStyle.system(SystemStyle.callout.pixelSize, Font.Bold)
                                        color: Brand.ink
                                    }
                                }
                            }
                        }
                    }
                }

                // qmllint enable unqualified
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: hint.implicitHeight + 32
                    radius: 18
                    color: Brand.soft
                    RowLayout {
                        id: hint
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 14
                        SymbolIcon {
                            name: "wand.and.stars"
                            size: SystemStyle.title2.pixelSize
                            color: Brand.accent
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "We'll use this preference to guide upcoming practice and organization features."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SystemStyle.callout
                            color: SystemStyle.secondaryLabel
                        }
                    }
                }
            }

            Item {
                id: planCard
                objectName: "planCard"
                x: cards.columnX
                y: preferenceCard.y + preferenceCard.height + (page.wide ? 22 : 18)
                width: cards.columnWidth
                height: Math.max(190, planCopy.implicitHeight + 44)

                Item {
                    id: planLayers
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
                                color: Qt.rgba(Brand.electricBlue.r, Brand.electricBlue.g, Brand.electricBlue.b, 0.72)
                            }
                        }
                    }
                    Glow {
                        tint: Qt.rgba(Brand.signal.r, Brand.signal.g, Brand.signal.b, 0.18)
                        diameter: 180
                        blur: 40
                        x: planLayers.width - 180 - 40
                        y: -40
                    }
                }
                Rectangle {
                    id: planShape
                    anchors.fill: parent
                    radius: 24
                    visible: false
                }
                OpacityMask {
                    anchors.fill: parent
                    source: planLayers
                    maskSource: planShape
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.08)
                }
                ColumnLayout {
                    id: planCopy
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 22
                    spacing: 14
                    BetaBadge {
                        title: "FREE"
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Transcriptions without limits."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SystemStyle.system(SystemStyle.title2.pixelSize, Font.Bold)
                        color: "white"
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Brisola is completely free: unlimited charts, every feature and clean PDFs. No card or subscription."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SystemStyle.callout
                        color: Qt.rgba(1, 1, 1, 0.66)
                    }
                }
            }
        }
    }
}
